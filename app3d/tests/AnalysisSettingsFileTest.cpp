/*
 * Tests for the analysis-settings helpers. SanitizeAnalysisIni must delete exactly the lines that
 * start with "=" and rewrite the file only when a line goes. PrepareAnalysisSettings must merge or
 * copy the program folder's file into the folder that holds the patient directory.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app3d/AnalysisSettingsFile.h"
#include "patientstore/tests/StoreTestFiles.h"

namespace {

// Gives 0 when stat fails, because st is zero-initialised; the tests compare inodes to show that a
// file was not replaced.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_ino;
}

TEST(SanitizeAnalysisIni, DropsExactlyTheLinesThatBeginWithEquals)
{
    const std::string longValue(2000, 'v');
    // A long line with "=" at 511: read in pieces, that piece would have gone.
    const std::string longLine = "Key=" + std::string(507, 'a') + "=" + longValue;
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        bool rewritten;
    };
    const Case cases[] = {
        {"clean", "[A]\r\nx=1\r\n", "[A]\r\nx=1\r\n", false},
        {"nameless keys", "[A]\r\n=1\r\nx=1\r\n==\r\n=", "[A]\r\nx=1\r\n", true},
        {"long line kept whole", "[A]\r\n" + longLine + "\r\n=gone\r\n", "[A]\r\n" + longLine + "\r\n", true},
        {"unix line ends", "[A]\n=1\nx = 2\n", "[A]\nx = 2\n", true},
        {"blank before equals stays", "[A]\r\n =1\r\n", "[A]\r\n =1\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDirectory dir;
        dir.Write("DUVadidudo.INI", c.before);
        const ino_t inode = InodeOf(dir.File("DUVadidudo.INI"));
        EXPECT_EQ(SanitizeAnalysisIni(dir.File("DUVadidudo.INI")), c.rewritten);
        EXPECT_EQ(dir.Read("DUVadidudo.INI"), c.after);
        // A file that needs no change must keep its inode, which proves it was not replaced by a
        // new file.
        if (!c.rewritten) {
            EXPECT_EQ(InodeOf(dir.File("DUVadidudo.INI")), inode);
        }
        EXPECT_EQ(dir.Names(), std::set<std::string>{"DUVadidudo.INI"});
    }
}

TEST(SanitizeAnalysisIni, AMissingFileIsLeftAlone)
{
    TestDirectory dir;
    EXPECT_FALSE(SanitizeAnalysisIni(dir.File("DUVadidudo.INI")));
    EXPECT_TRUE(dir.Names().empty());
}

TEST(PrepareAnalysisSettings, WorksInTheFolderThatHoldsThePatientDirectory)
{
    TestDirectory data;
    TestDirectory program;
    ::mkdir(data.File("000123").c_str(), 0755);
    data.Write("duvadidudo.ini", "[AnalysisData]\r\n=junk\r\nb=2\r\n");
    program.Write("DUVadidudo.INI", "[AnalysisData]\r\na=1\r\nb=9\r\n");

    // Found case-insensitively in the parent of the patient directory, so the existing lowercase
    // name is used instead of a new file.
    EXPECT_EQ(AnalysisSettingsPath(data.File("000123") + "/"), data.File("duvadidudo.ini"));
    PrepareAnalysisSettings(data.File("000123") + "/", program.Path() + "/");

    const std::string text = data.Read("duvadidudo.ini");
    EXPECT_EQ(text.find("junk"), std::string::npos);
    EXPECT_NE(text.find("a=1"), std::string::npos);
    EXPECT_NE(text.find("b=2"), std::string::npos);
    EXPECT_EQ(text.find("b=9"), std::string::npos);
    // The data file's values win (b=2 over b=9), the program's missing key a=1 is added, "junk"
    // goes, and a precedes b.
    EXPECT_LT(text.find("a=1"), text.find("b=2"));
}

TEST(PrepareAnalysisSettings, CopiesTheProgramsFileWhenTheDataFolderHasNone)
{
    TestDirectory data;
    TestDirectory program;
    program.Write("DUVadidudo.INI", "[AnalysisData]\r\nb=2\r\na=1\r\n");
    // The patient directory does not exist and has no trailing slash, yet the file lands in data
    // and the program's copy stays untouched.
    PrepareAnalysisSettings(data.File("000123"), program.Path());
    EXPECT_TRUE(data.Exists("DUVadidudo.INI"));
    EXPECT_EQ(program.Read("DUVadidudo.INI"), "[AnalysisData]\r\nb=2\r\na=1\r\n");
}

} // namespace
