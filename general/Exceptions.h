#pragma once
// Standard exceptions of the general library, and the bridge that carries a
// caught class-library (vcl::) exception into handlers of std::exception.
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/VclExceptions.h"

// Owning clone of a class-library exception: made only for the six base
// classes, matched by exact qualified class name; null for anything else.
std::unique_ptr<vcl::Exception> CloneVclException(const vcl::Exception* e);

class VCLException : public std::runtime_error {
public:
    explicit VCLException(const vcl::Exception& caught);
    VCLException(const VCLException& other);
    VCLException& operator=(const VCLException& other);
    ~VCLException() override;

    const vcl::Exception* Clone() const { return clone_.get(); }
    const std::string& ClassName() const { return className_; }

private:
    std::unique_ptr<vcl::Exception> clone_;
    std::string className_;
};

namespace zelutil {

class CanceledException : public std::runtime_error {
public:
    CanceledException();
    ~CanceledException() override;
};

class OperatingSystemException : public std::runtime_error {
public:
    explicit OperatingSystemException(const std::string& message);
    ~OperatingSystemException() override;
};

// Carries the system's text for errno as it was when the object was made:
// throw it right after the failing call.
class WindowsException : public OperatingSystemException {
public:
    WindowsException();
    ~WindowsException() override;
};

// Failure status of the image resampler (the 2D graphics layer).
class GdiplusException : public std::runtime_error {
public:
    explicit GdiplusException(int status);
    ~GdiplusException() override;
    int Status() const { return status_; }

private:
    int status_;
};

// Throws GdiplusException unless status is 0 (Ok).
void CheckGdiplusStatus(int status);

// Scope of the 2D graphics layer. Our resampler needs no start-up; the scope
// stays so that callers keep the same shape as code that does.
class GdiplusInit {
public:
    GdiplusInit() = default;
    ~GdiplusInit() = default;
    GdiplusInit(const GdiplusInit&) = delete;
    GdiplusInit& operator=(const GdiplusInit&) = delete;
};

} // namespace zelutil
