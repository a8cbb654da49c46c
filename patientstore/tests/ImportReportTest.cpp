/*
 * Tests the import helpers: whether a set of paths can be imported with models or archives
 * enabled, the file-dialog filters built from the format table, and the rows of an import report.
 */
#include <gtest/gtest.h>

#include "ImportReport.h"

TEST(ImportReportTest, CanImportFilesByLastExtension)
{
    struct Case {
        std::set<std::string> files;
        bool models;
        bool archives;
        bool expected;
    };
    // In these cases only the last extension counts, in any letter case: "a.ply.vld" with models
    // alone is refused, a folder named "p.ply" counts for nothing, one importable path is enough,
    // and an empty set is refused.
    const Case cases[] = {
        {{"/p/a.PLY"}, true, false, true},
        {{"/p/a.stl"}, true, false, true},
        {{"/p/a.Obj"}, true, false, true},
        {{"/p/a.VLD"}, false, true, true},
        {{"/p/a.vld"}, true, false, false},
        {{"/p/a.ply"}, false, true, false},
        {{"/p/a.ply", "/p/b.vld"}, false, true, true},
        {{"/p/a.ply.bak"}, true, true, false},
        {{"/p/a.ply.vld"}, true, false, false},
        {{"/p/ply"}, true, true, false},
        {{"/p.ply/readme"}, true, true, false},
        {{"/p/a.ply", "/p/b.vld"}, false, false, false},
        {{}, true, true, false},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const auto& f : c.files)
            label += f + " ";
        // The label and both flags identify the failing case.
        EXPECT_EQ(CanImportFiles(c.files, c.models, c.archives), c.expected)
            << label << c.models << c.archives;
    }
}

TEST(ImportReportTest, FiltersListTheFormatsInTableOrder)
{
    EXPECT_EQ(BuildModelFormatFilter(),
              "Stereolithography File Format (*.stl)|*.stl|Stanford Polygon File Format (*.ply)|*.ply|"
              "Alias Wavefront Object (*.obj)|*.obj");
    EXPECT_EQ(BuildSupportedFormatsFilter(false), "All supported formats|*.stl;*.ply;*.obj");
    // The archive pattern comes last, and only when the flag is true.
    EXPECT_EQ(BuildSupportedFormatsFilter(true), "All supported formats|*.stl;*.ply;*.obj;*.vld");
}

TEST(ImportReportTest, RowsCarryTheirOutcome)
{
    ImportErrorList rows{MakeImportSuccess("/a.vld"), MakeImportFailure("/b.vld", "Broken.")};
    EXPECT_EQ(rows[0].Message, "Successful.");
    EXPECT_TRUE(rows[0].Success);
    EXPECT_EQ(rows[1].Path, "/b.vld");
    EXPECT_EQ(rows[1].Message, "Broken.");
    EXPECT_FALSE(rows[1].Success);
}
