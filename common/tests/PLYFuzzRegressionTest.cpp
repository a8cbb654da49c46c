#include <gtest/gtest.h>

#include <string>

#include "PlyTestSupport.h"

// Inputs the fuzzer found to break the reader, each refused now with a
// message instead.
namespace {

// The inputs as literals; their size includes any zero bytes in them.
const char kZeroByteName[] =
    "ply\nformat ascii 1.0\nelement vertex 5\nproperty float x\nproperty float y\nproperty float z\n"
    "element point_lis\x0c\0t 2\nproperty list uchar uint point_indices1\nproperty list uchar uint point_indices2\n"
    "property float some_float\nend_header\n-0.06325 0.0359793 0.0420873 \n-0.06275 0.0360343 0.0425949 \n"
    "-0.0645 0.0365101 0.0404362 \n-0.064 0.0366195 0.0414512 \n-0.0635 0.0367289 0.0424662 \n"
    "3 10 11 12 2 13 14 1.1\n2 10 11 3 12 13 14 2.2\n";

template <size_t N>
std::string Bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}

struct FuzzCase {
    const char* name;
    std::string bytes;
    const char* says;
};

} // namespace

TEST(PLYFuzzRegressionTest, FormerCrashesAreRefused)
{
    const FuzzCase cases[] = {
        // An element name with a zero byte: the name seen through C strings
        // did not exist, and the reader's error text was a null pointer.
        {"zero byte in an element name", Bytes(kZeroByteName), "zero byte"},
    };
    TempDir dir;
    for (const FuzzCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlyRead r = ReadPly(dir.Write("fuzz.ply", c.bytes));
        EXPECT_TRUE(r.error);
        EXPECT_NE(r.message.find(c.says), std::string::npos) << r.message;
        EXPECT_EQ(r.mesh->GetNumberOfPoints(), 0);
    }
}
