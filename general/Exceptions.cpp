/*
 * Wraps a caught class-library exception as a std::runtime_error that keeps its message, its
 * qualified class name and, for six base classes, an owned clone. It also defines the library's
 * own error types, whose messages are built when they are constructed. Copying a VCLException
 * makes a fresh clone from the other's clone, so each object owns its own. WindowsException reads
 * errno as it is constructed, so it must be made before any other call can change errno.
 * CheckGdiplusStatus turns a nonzero status into a GdiplusException.
 */
#include "Exceptions.h"

#include <cerrno>
#include <cstring>

std::unique_ptr<vcl::Exception> CloneVclException(const vcl::Exception* e)
{
    if (!e)
        return nullptr;
    // Matching is by exact string, so a class derived from one of these has a different qualified
    // name and gets no clone.
    static const char* const cloned[] = {
        "System.SysUtils.Exception",       "System.SysUtils.EConvertError",
        "System.Classes.EInvalidOperation", "System.Win.ComObj.EOleError",
        "System.Win.Registry.ERegistryException", "System.SysUtils.EOSError",
    };
    const std::string name = e->QualifiedClassName();
    for (const char* c : cloned)
        if (name == c)
            return e->Clone();
    return nullptr;
}

VCLException::VCLException(const vcl::Exception& caught)
    : std::runtime_error(caught.Message()),
      clone_(CloneVclException(&caught)),
      className_(caught.QualifiedClassName())
{
}

// A null clone stays null, since CloneVclException returns null for a null pointer.
VCLException::VCLException(const VCLException& other)
    : std::runtime_error(other),
      clone_(CloneVclException(other.clone_.get())),
      className_(other.className_)
{
}

VCLException& VCLException::operator=(const VCLException& other)
{
    // Skips self-assignment, which would otherwise make a needless new clone.
    if (this != &other) {
        std::runtime_error::operator=(other);
        clone_ = CloneVclException(other.clone_.get());
        className_ = other.className_;
    }
    return *this;
}

VCLException::~VCLException() = default;

namespace zelutil {

CanceledException::CanceledException()
    : std::runtime_error("The operation was canceled by the user.")
{
}
CanceledException::~CanceledException() = default;

OperatingSystemException::OperatingSystemException(const std::string& message)
    : std::runtime_error(message)
{
}
OperatingSystemException::~OperatingSystemException() = default;

namespace {
std::string LastErrorText()
{
    // errno is read first, before any other call here can overwrite it. A code of 0 counts as
    // having no text.
    const int code = errno;
    const char* text = code ? std::strerror(code) : nullptr;
    if (!text || !*text)
        return "A Windows error occurred, and there was an error while retrieving the message for the error.";
    // Text from strerror always ends with "\r\n".
    return std::string(text) + "\r\n";
}
} // namespace

WindowsException::WindowsException() : OperatingSystemException(LastErrorText()) {}
WindowsException::~WindowsException() = default;

namespace {
std::string GdiplusText(int status)
{
    // Status 0 means Ok. CheckGdiplusStatus never throws for it, so this text only appears when a
    // GdiplusException is built with 0 directly.
    if (status == 0)
        return "No GDI+ error occurred, yet an exception was thrown.";
    return "A GDI+ error occurred: error code " + std::to_string(status);
}
} // namespace

GdiplusException::GdiplusException(int status) : std::runtime_error(GdiplusText(status)), status_(status) {}
GdiplusException::~GdiplusException() = default;

void CheckGdiplusStatus(int status)
{
    if (status != 0)
        throw GdiplusException(status);
}

} // namespace zelutil
