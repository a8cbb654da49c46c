#include <gtest/gtest.h>

#include <filesystem>

#include "AnalysisSettings.h"
#include "TestEnvironment.h"

using namespace zelutil;

namespace {

class AnalysisSettingsTest : public ::testing::Test {
protected:
    std::string Path(const char* name) { return home.Root() + "/" + name; }
    testenv::TempHome home;
};

} // namespace

// Keys under [AnalysisData] are sorted without regard to case, and equal keys keep their file
// order: angle=3 stays before Angle=4, and Width=10, width=11, Width=12 keep their order. Keys in
// [Main] and [LinesData] stay in place, even where they are out of order (z before a, A before b).
TEST_F(AnalysisSettingsTest, SortKeepsEveryLineAndTouchesOnlyAnalysisSections)
{
    const std::string path = Path("DUVadidudo.INI");
    WriteWholeFile(path,
              "[Main]\r\nz=1\r\na=2\r\n\r\n"
              "[AnalysisData]\r\nWidth=10\r\n; comment\r\nangle=3\r\nAngle=4\r\nwidth=11\r\nWidth=12\r\nBase=0\r\n\r\n"
              "[LinesData]\r\nA=1\r\nb=2\r\n");
    SortAnalysisDataFile(path);
    EXPECT_EQ(ReadWholeFile(path),
              "[Main]\r\nz=1\r\na=2\r\n\r\n"
              "[AnalysisData]\r\nangle=3\r\nAngle=4\r\nBase=0\r\nWidth=10\r\nwidth=11\r\nWidth=12\r\n\r\n"
              "[LinesData]\r\nA=1\r\nb=2\r\n");
}

TEST_F(AnalysisSettingsTest, SortedFileIsLeftAsItIsAndBackupIsMadeOnce)
{
    const std::string path = Path("DUVadidudo.INI");
    // Every detail here would change if the file were rewritten: the leading comment, the spaces
    // around '=', the blank and indented lines and the LF line ends. Matching the input byte for
    // byte shows that a file already in order is never written.
    const std::string sorted = "; kept\n[AnalysisData]\na = 1\n\n b=2\n[XLinesData]\nK=v\n";
    WriteWholeFile(path, sorted);
    SortAnalysisDataFile(path);
    EXPECT_EQ(ReadWholeFile(path), sorted) << "an ordered file keeps its layout";
    EXPECT_EQ(ReadWholeFile(path + ".orig"), sorted);

    // The file is now out of order, so it is rewritten. The .orig backup from the first call stays
    // as it was.
    WriteWholeFile(path, "[AnalysisData]\r\nb=2\r\na=1\r\n");
    SortAnalysisDataFile(path);
    EXPECT_EQ(ReadWholeFile(path), "[AnalysisData]\r\na=1\r\nb=2\r\n");
    EXPECT_EQ(ReadWholeFile(path + ".orig"), sorted) << "the backup is never renewed";

    // No backup is created for a file that does not exist.
    SortAnalysisDataFile(Path("missing.INI"));
    EXPECT_FALSE(std::filesystem::exists(Path("missing.INI.orig")));
}

TEST_F(AnalysisSettingsTest, MergeAddsOnlyMissingKeys)
{
    const std::string from = Path("beside.INI");
    const std::string into = Path("data.INI");
    WriteWholeFile(from,
              "[AnalysisData]\r\nA=new\r\nB=2\r\nCase=x\r\ncase=y\r\n"
              "[Other]\r\nQ=1\r\n"
              "[XLinesData]\r\nL=9\r\n");
    // a=old matches the source's A without regard to case, so it keeps its value. Q from [Other]
    // is not added, while the missing [XLinesData] is appended whole. The added keys go before the
    // blank line that closes [AnalysisData].
    WriteWholeFile(into, "[AnalysisData]\r\na=old\r\nOnlyHere=5\r\n\r\n[Other]\r\nR=2\r\n");
    MergeAnalysisDataFile(from, into);
    EXPECT_EQ(ReadWholeFile(into),
              "[AnalysisData]\r\na=old\r\nOnlyHere=5\r\nB=2\r\nCase=x\r\ncase=y\r\n\r\n"
              "[Other]\r\nR=2\r\n"
              "[XLinesData]\r\nL=9\r\n");

    // Nothing to add: the file stays byte for byte.
    const std::string before = ReadWholeFile(into);
    MergeAnalysisDataFile(from, into);
    EXPECT_EQ(ReadWholeFile(into), before);
}

TEST_F(AnalysisSettingsTest, MergeIntoMissingFileCopiesIt)
{
    const std::string from = Path("beside.INI");
    const std::string into = Path("data.INI");
    const std::string content = "[AnalysisData]\nB=2\nA=1\n[Other]\nx=1\n";
    WriteWholeFile(from, content);
    // A missing source leaves the target uncreated.
    MergeAnalysisDataFile(Path("nothing.INI"), into);
    EXPECT_FALSE(std::filesystem::exists(into));
    MergeAnalysisDataFile(from, into);
    EXPECT_EQ(ReadWholeFile(into), content);
}

TEST_F(AnalysisSettingsTest, WindowsBytesAreReadAsWindows1252)
{
    const std::string path = Path("DUVadidudo.INI");
    // A lone 0xB0 byte is not valid UTF-8, so it is read as Windows-1252 and written back as the
    // UTF-8 pair C2 B0.
    WriteWholeFile(path, "[AnalysisData]\r\nz=\xB0\r\na=1\r\n");
    SortAnalysisDataFile(path);
    EXPECT_EQ(ReadWholeFile(path), "[AnalysisData]\r\na=1\r\nz=\xC2\xB0\r\n");
}

TEST_F(AnalysisSettingsTest, ReadsLineEndsAndByteOrderMarkAsTheIniClassDoes)
{
    const std::string path = Path("DUVadidudo.INI");
    // Bare CR counts as a line end and is written back as CRLF. The byte order mark stays first.
    WriteWholeFile(path, "\xEF\xBB\xBF[AnalysisData]\rb=2\ra=1\r");
    SortAnalysisDataFile(path);
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[AnalysisData]\r\na=1\r\nb=2\r\n");

    const std::string from = Path("beside.INI");
    WriteWholeFile(from, "[LinesData]\nL=9\n");
    // The appended section takes the target's CRLF line ends even though the source uses LF.
    MergeAnalysisDataFile(from, path);
    EXPECT_EQ(ReadWholeFile(path), "\xEF\xBB\xBF[AnalysisData]\r\na=1\r\nb=2\r\n[LinesData]\r\nL=9\r\n");
}
