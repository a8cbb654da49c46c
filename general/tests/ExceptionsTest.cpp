/*
 * Checks the exception wrappers. VCLException keeps the message and qualified class name of any
 * vcl::Exception, but Clone gives a copy only for classes it knows, such as EConvertError and
 * EOSError. The zelutil exceptions build fixed texts from a status code or from errno.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "Exceptions.h"

namespace {
// A class outside the known set, with its name given only by the overridden QualifiedClassName.
class EMeshLike : public vcl::Exception {
public:
    using vcl::Exception::Exception;
    std::string QualifiedClassName() const override { return "Patientstore.EMeshLike"; }
};
} // namespace

TEST(ExceptionsTest, BridgeClonesOnlyTheTableClasses)
{
    VCLException conv{vcl::EConvertError("'x' is not a valid integer value")};
    EXPECT_STREQ(conv.what(), "'x' is not a valid integer value");
    EXPECT_EQ(conv.ClassName(), "System.SysUtils.EConvertError");
    ASSERT_NE(conv.Clone(), nullptr);
    EXPECT_NE(dynamic_cast<const vcl::EConvertError*>(conv.Clone()), nullptr);
    EXPECT_EQ(conv.Clone()->Message(), "'x' is not a valid integer value");

    VCLException os{vcl::EOSError("Access denied", 5)};
    auto* clone = dynamic_cast<const vcl::EOSError*>(os.Clone());
    ASSERT_NE(clone, nullptr);
    // The clone is of the real type, so the error code 5 comes through with it.
    EXPECT_EQ(clone->ErrorCode(), 5u);

    // An unknown class gives no clone but keeps both its name and its message.
    VCLException derived{EMeshLike("The mesh has holes.")};
    EXPECT_EQ(derived.Clone(), nullptr);
    EXPECT_EQ(derived.ClassName(), "Patientstore.EMeshLike");
    EXPECT_STREQ(derived.what(), "The mesh has holes.");

    VCLException copy(derived);
    EXPECT_EQ(copy.Clone(), nullptr);
    VCLException copy2(os);
    ASSERT_NE(copy2.Clone(), nullptr);
    // A copied wrapper holds its own clone, at another address than the source's.
    EXPECT_NE(copy2.Clone(), os.Clone());
}

TEST(ExceptionsTest, FixedTexts)
{
    EXPECT_STREQ(zelutil::GdiplusException(2).what(), "A GDI+ error occurred: error code 2");
    EXPECT_STREQ(zelutil::GdiplusException(0).what(),
                 "No GDI+ error occurred, yet an exception was thrown.");
    EXPECT_NO_THROW(zelutil::CheckGdiplusStatus(0));
    EXPECT_THROW(zelutil::CheckGdiplusStatus(7), zelutil::GdiplusException);
    // WindowsException reads errno when it is built, so the ENOENT text ends up in what().
    errno = ENOENT;
    zelutil::WindowsException w;
    EXPECT_NE(std::string(w.what()).find("No such file"), std::string::npos);
    errno = 0; // the system has no text for "no error"
    EXPECT_STREQ(zelutil::WindowsException().what(),
                 "A Windows error occurred, and there was an error while retrieving the message for the error.");
}
