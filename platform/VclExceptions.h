#pragma once
// Our stand-in for the class library's exception family. Deliberately not
// derived from std::exception, so the action handler frame can tell "class
// library" errors from standard ones and bridge them (see VCLException).
#include <memory>
#include <string>

namespace vcl {

class Exception {
public:
    explicit Exception(std::string message, int helpContext = 0)
        : message_(std::move(message)), helpContext_(helpContext) {}
    virtual ~Exception() = default;

    const std::string& Message() const { return message_; }
    void SetMessage(std::string m) { message_ = std::move(m); }
    int HelpContext() const { return helpContext_; }

    // "Unit.Class" name, as the class library reports it.
    virtual std::string QualifiedClassName() const { return "System.SysUtils.Exception"; }
    // A new object of the same dynamic class carrying the same data.
    virtual std::unique_ptr<Exception> Clone() const { return std::make_unique<Exception>(*this); }

private:
    std::string message_;
    int helpContext_;
};

#define VLD_VCL_EXCEPTION(Name, Base, Qualified)                                        \
    class Name : public Base {                                                          \
    public:                                                                             \
        using Base::Base;                                                               \
        std::string QualifiedClassName() const override { return Qualified; }          \
        std::unique_ptr<Exception> Clone() const override {                            \
            return std::make_unique<Name>(*this);                                       \
        }                                                                               \
    };

VLD_VCL_EXCEPTION(EConvertError, Exception, "System.SysUtils.EConvertError")
VLD_VCL_EXCEPTION(EInvalidOperation, Exception, "System.Classes.EInvalidOperation")
VLD_VCL_EXCEPTION(EOleError, Exception, "System.Win.ComObj.EOleError")
VLD_VCL_EXCEPTION(ERegistryException, Exception, "System.Win.Registry.ERegistryException")
VLD_VCL_EXCEPTION(EInOutError, Exception, "System.SysUtils.EInOutError")
VLD_VCL_EXCEPTION(EFOpenError, Exception, "System.Classes.EFOpenError")
VLD_VCL_EXCEPTION(EFCreateError, Exception, "System.Classes.EFCreateError")
VLD_VCL_EXCEPTION(EDatabaseError, Exception, "Data.DB.EDatabaseError")
VLD_VCL_EXCEPTION(EIniFileException, Exception, "System.IniFiles.EIniFileException")
// Operating-system faults (a bad memory access and the like).
VLD_VCL_EXCEPTION(EExternal, Exception, "System.SysUtils.EExternal")

class EOSError : public Exception {
public:
    EOSError(std::string message, unsigned errorCode = 0, int helpContext = 0)
        : Exception(std::move(message), helpContext), errorCode_(errorCode) {}
    unsigned ErrorCode() const { return errorCode_; }
    std::string QualifiedClassName() const override { return "System.SysUtils.EOSError"; }
    std::unique_ptr<Exception> Clone() const override { return std::make_unique<EOSError>(*this); }

private:
    unsigned errorCode_;
};

// EOSError for the calling thread's errno, with the system's message text.
EOSError LastOSError();

} // namespace vcl
