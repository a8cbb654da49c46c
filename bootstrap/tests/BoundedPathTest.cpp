/*
 * Checks that BoundedPath holds at most 259 characters through Copy and Append, and that a refused
 * call changes nothing.
 */
#include "BoundedPath.h"

#include <gtest/gtest.h>

using waypost::BoundedPath;

TEST(BoundedPath, CopyAndAppendStopAt259Characters)
{
    struct Case {
        size_t start, append;
        bool fits;
    };
    const Case cases[] = {
        {0, 259, true}, {0, 260, false}, {200, 59, true}, {200, 60, false}, {259, 0, true}, {259, 1, false},
    };
    for (const Case& c : cases) {
        BoundedPath path;
        ASSERT_TRUE(path.Copy(std::string(c.start, 'a')));
        EXPECT_EQ(path.Append(std::string(c.append, 'b')), c.fits) << c.start << "+" << c.append;
        // A refused append leaves the path as it was.
        EXPECT_EQ(path.Text().size(), c.fits ? c.start + c.append : c.start);
    }
    BoundedPath path;
    ASSERT_TRUE(path.Copy("kept"));
    EXPECT_FALSE(path.Copy(std::string(260, 'x')));
    EXPECT_EQ(path.Text(), "kept");
    EXPECT_TRUE(path.Copy(std::string(259, 'x')));
}
