/*
 * Tests how series are found, named, shown and moved in a patient directory. A series is a day,
 * written into file names as six digits such as 210524 for 24 May 2021. Listing finds days from
 * the main model files. Names live in ModelSeriesInfo.ini under [SeriesNames], keyed by those
 * digits. MoveSeries re-dates, renames or moves a series between directories. The tests check that
 * it touches only that day's files, rewrites PLY texture references and the names file, never
 * overwrites a file, and throws when the day cannot be written with two-digit years.
 */
#include "SeriesInfo.h"

#include <QApplication>
#include <QListWidget>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ModelNaming.h"
#include "StoreTestFiles.h"
#include "platform/tests/QtTestApp.h"
#include "platform/Strings.h"
#include "platform/VclExceptions.h"

namespace {

// The value is a platform::TDateTime day count. May25 and Jun01 are whole days after it.
constexpr platform::TDateTime May24 = 44340; // 24 May 2021
constexpr platform::TDateTime May25 = May24 + 1;
constexpr platform::TDateTime Jun01 = May24 + 8;

std::set<platform::TDateTime> Dates(const SeriesInfoSet& series)
{
    // Reduces a set of series to its days for comparison.
    return GetSeriesDates(series);
}

std::map<platform::TDateTime, std::string> Names(const SeriesInfoSet& series)
{
    std::map<platform::TDateTime, std::string> names;
    // Keyed by day, so the expected maps compare names without regard to order.
    for (const SeriesInfo& s : series)
        names[s.Date] = s.Name;
    return names;
}

// A small binary PLY naming its texture, with line-feed bytes in its body.
std::string TexturedPly(const std::string& texture)
{
    // The header lines end in CR LF, and the texture comment sits between other header lines.
    std::string ply = "ply\r\nformat binary_little_endian 1.0\r\ncomment made by a test\r\n"
                      "comment TextureFile " + texture + "\r\nelement vertex 1\r\nproperty float x\r\nend_header\r\n";
    // The explicit length keeps the NUL. These body bytes include line feeds and a CR, so the
    // comparisons show the body is copied unchanged.
    ply += std::string("\n\x0a\r\0", 4);
    return ply;
}

TEST(SeriesInfo, ListingFindsSeriesByTheirMainModels)
{
    struct Case {
        std::vector<std::string> files;
        std::set<platform::TDateTime> dates;
    };
    // Each case gives the files of one directory and the days expected from them. Bite, CO models,
    // bad digits, other names and the INI files of the last case make no series, while a model's
    // .ini file does.
    const Case cases[] = {
        {{"Upper210524000000-96.ply"}, {May24}},
        {{"Lower210524000000-96210601120000.ply"}, {May24}},
        {{"WaxBt210524000000-00.ply", "WaxBtCR210524000000-00.ply", "COModels210524000000-00.ply"}, {}},
        {{"upper210524000000-00.ply"}, {May24}},
        {{"FaceRL21x524000000-00.ply"}, {}},
        {{"Upper210524000000-00.ply", "Upper210524101010-00.ply"}, {May24}},
        {{"Upper210524000000-11210524103015.ply", "Lower210524000000-31.ply", "Upper210524000000-97.ply"}, {}},
        {{"FaceMF210525000000-00210601120000.ply", "Lower210524000000-00.ini", "FaceBS210601000000-00.ply"},
         {May24, May25, Jun01}},
        {{"ModelSeriesInfo.ini", "File.INI", "210524 plan.tpl", "ALI-210524-x.ply"}, {}},
    };
    for (const Case& c : cases) {
        TestDirectory dir;
        for (const std::string& f : c.files)
            dir.Write(f);
        // The first file name labels a failing case.
        EXPECT_EQ(Dates(GetPatientDirectorySeries(dir.Path())), c.dates) << c.files.front();
    }
    // A missing directory lists no series rather than throwing.
    EXPECT_TRUE(GetPatientDirectorySeries("/nonexistent/patient").empty());
}

TEST(SeriesInfo, NamesAreReadAndWrittenInModelSeriesInfoIni)
{
    TestDirectory dir;
    dir.Write("Upper210524000000-00.ply");
    dir.Write("Lower210525000000-00.ply");
    // The names file is found in any letter case. The entry for 210601 has no model files.
    dir.Write("modelseriesinfo.INI", "[SeriesNames]\r\n210524=Initial\r\n210601=Gone\r\n");

    const SeriesInfoSet series = GetPatientDirectorySeries(dir.Path());
    EXPECT_EQ(Names(series), (std::map<platform::TDateTime, std::string>{{May24, "Initial"}, {May25, ""}}));
    EXPECT_EQ(GetSeriesInfo(dir.Path(), May24).Name, "Initial");
    // GetSeriesInfo reads the file directly, so a name is found even for a day without models.
    EXPECT_EQ(GetSeriesInfo(dir.Path(), Jun01).Name, "Gone");
    EXPECT_EQ(GetSeriesInfo(dir.Path(), Jun01 + 1).Name, "");

    // The day alone identifies a series.
    EXPECT_EQ(series.count(SeriesInfo("other", May24 + 0.75)), 1u);

    // Rewritten whole, in the existing file's spelling; a line break in a name
    // must not break the file.
    WriteSeriesNames(dir.Path(), {SeriesInfo("Final\r\nx=1", May25), SeriesInfo("", May24)});
    EXPECT_EQ(dir.Names().count("ModelSeriesInfo.ini"), 0u);
    // Rewritten from the given set alone, so 210601 is dropped. Entries come out in day order
    // under the existing spelling, and CR and LF in a name each become a space.
    EXPECT_EQ(dir.Read("modelseriesinfo.INI"), "[SeriesNames]\r\n210524=\r\n210525=Final  x=1\r\n");
}

TEST(SeriesInfo, DisplayTexts)
{
    // A fixed format keeps the expected texts stable, and the format is cleared afterwards.
    platform::SetShortDateFormat("m/d/yyyy");
    EXPECT_EQ(FormatSeriesInfo(SeriesInfo("Final", May24)), "Final (5/24/2021)");
    EXPECT_EQ(FormatSeriesInfo(SeriesInfo("", May24)), "5/24/2021");

    QStringList list;
    FillSeriesStrings({SeriesInfo("A", May24), SeriesInfo("", May25)}, &list);
    EXPECT_EQ(list, (QStringList{"A (5/24/2021)", "5/25/2021"}));
    platform::SetShortDateFormat("");
}

TEST(SeriesInfo, CheckedRowsOfAListBox)
{
    // Widgets need an application.
    qttest::App("vld_patientstore_tests");

    const std::vector<SeriesInfo> rows = {SeriesInfo("A", May24), SeriesInfo("B", May25)};
    QListWidget box;
    for (const char* text : {"A", "B", "C"}) {
        auto* item = new QListWidgetItem(text, &box);
        item->setCheckState(Qt::Checked);
    }
    // When the item count differs from the row count, or the box is null, nothing is returned.
    EXPECT_TRUE(GetCheckedSeries(rows, &box).empty()); // three items for two rows
    EXPECT_TRUE(GetCheckedSeries(rows, nullptr).empty());

    // takeItem hands the item back unowned, so it is deleted here. Only "B" stays checked after
    // that.
    delete box.takeItem(2);
    box.item(0)->setCheckState(Qt::Unchecked);
    const SeriesInfoSet checked = GetCheckedSeries(rows, &box);
    ASSERT_EQ(checked.size(), 1u);
    EXPECT_EQ(checked.begin()->Name, "B");
}

// Every kind of file of a series, and what re-dating 24 to 25 May makes of it.
const std::pair<const char*, const char*> SeriesFiles[] = {
    {"Upper210524000000-00.ply", "Upper210525000000-00.ply"},
    {"Upper210524000000-00.jpg", "Upper210525000000-00.jpg"},
    {"Upper210524000000-00.ini", "Upper210525000000-00.ini"},
    {"Upper210524000000-Tx.ini", "Upper210525000000-Tx.ini"},
    {"Upper210524000000-96210601120000.ply", "Upper210525000000-96210601120000.ply"},
    {"Upper210524000000-11210524103015.ply", "Upper210525000000-11210524103015.ply"},
    {"lower210524000000-r31.ply", "lower210525000000-r31.ply"},
    {"WaxBt210524000000-00.ply", "WaxBt210525000000-00.ply"},
    {"WaxBtCR210524000000-00.ply", "WaxBtCR210525000000-00.ply"},
    {"COModels210524000000-00.ply", "COModels210525000000-00.ply"},
    {"FaceRL210524000000-00.ply", "FaceRL210525000000-00.ply"},
    {"FaceRL210524000000-00.xml", "FaceRL210525000000-00.xml"},
    {"FaceMH210524000000-00.jpg", "FaceMH210525000000-00.jpg"},
    {"210524 Plan A.tpl", "210525 Plan A.tpl"},
    {"210524 bonding.IDB", "210525 bonding.IDB"},
    {"210524.xpd", "210525.xpd"},
    {"FacialAnalysis210524000000-00.xml", "FacialAnalysis210525000000-00.xml"},
    {"ALI-210524-upper.ply", "ALI-210525-upper.ply"},
    {"idb-210524-bracket 3.stl", "idb-210525-bracket 3.stl"},
};

// Files of the directory that belong to no series of 24 May.
const char* const OtherFiles[] = {
    "Upper210601000000-00.ply", "File.INI",       "notes.txt",          "210524x.xpd",
    "210524plan.tpl",           "ALI210524-a.ply", "Upper2105240000-00.ply",
};

// Each file holds its own old name so a test can tell where it went. The two PLYs are replaced
// with textured ones, and FaceRL names its texture with a path and different letter case.
void WriteSeries(const TestDirectory& dir)
{
    for (const auto& f : SeriesFiles)
        dir.Write(f.first, f.first);
    dir.Write("Upper210524000000-00.ply", TexturedPly("Upper210524000000-00.jpg"));
    dir.Write("FaceRL210524000000-00.ply", TexturedPly("C:\\Scans\\facerl210524000000-00.JPG"));
}

TEST(SeriesInfo, RedatingMovesEveryFileOfTheSeries)
{
    TestDirectory dir;
    WriteSeries(dir);
    for (const char* f : OtherFiles)
        dir.Write(f, f);
    // The texture FaceRL names is written apart from the series list and must move along with it.
    dir.Write("FaceRL210524000000-00.jpg", "jpeg");
    dir.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Initial\r\n210601=Later\r\n");

    // Re-dates the series in its own directory from the 24th to the 25th and names it "Final".
    MoveSeries(dir.Path(), SeriesInfo("Final", May25), dir.Path(), May24);

    std::set<std::string> expected(std::begin(OtherFiles), std::end(OtherFiles));
    for (const auto& f : SeriesFiles)
        expected.insert(f.second);
    expected.insert({"FaceRL210525000000-00.jpg", "ModelSeriesInfo.ini"});
    EXPECT_EQ(dir.Names(), expected);
    // The content is still the old name, so the file was renamed and not rewritten.
    EXPECT_EQ(dir.Read("210525 Plan A.tpl"), "210524 Plan A.tpl");
    EXPECT_EQ(dir.Read("notes.txt"), "notes.txt");

    // The textures are found under their new names; nothing else changed.
    EXPECT_EQ(dir.Read("Upper210525000000-00.ply"), TexturedPly("Upper210525000000-00.jpg"));
    // The reference given with a path and a different case is replaced by the bare new name.
    EXPECT_EQ(dir.Read("FaceRL210525000000-00.ply"), TexturedPly("FaceRL210525000000-00.jpg"));

    // The old day's entry becomes the new day with the new name, and the other entry is kept.
    EXPECT_EQ(dir.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210525=Final\r\n210601=Later\r\n");
}

TEST(SeriesInfo, RenamingOnlyTouchesTheNames)
{
    TestDirectory dir;
    WriteSeries(dir);
    dir.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Initial\r\n");
    const std::set<std::string> before = dir.Names();

    // Another spelling of the same directory is the same directory.
    MoveSeries(dir.Path() + "/.", SeriesInfo("Renamed", May24 + 0.5), dir.Path() + "//", May24);

    EXPECT_EQ(dir.Names(), before);
    EXPECT_EQ(dir.Read("Upper210524000000-00.ply"), TexturedPly("Upper210524000000-00.jpg"));
    EXPECT_EQ(dir.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210524=Renamed\r\n");
}

TEST(SeriesInfo, MovingToAnotherPatientDirectory)
{
    TestDirectory source, target;
    WriteSeries(source);
    source.Write("Lower210601000000-00.ply");
    source.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Initial\r\n210601=Stays\r\n");
    target.Write("Upper210601000000-00.ply");
    target.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210601=Theirs\r\n");

    MoveSeries(target.Path(), SeriesInfo("Moved", May24), source.Path(), May24);

    // The source keeps its other series, and its names file drops only the moved day.
    EXPECT_EQ(source.Names(), (std::set<std::string>{"Lower210601000000-00.ply", "ModelSeriesInfo.ini"}));
    for (const auto& f : SeriesFiles)
        EXPECT_TRUE(target.Exists(f.first)) << f.first;
    EXPECT_EQ(target.Read("Upper210524000000-00.ply"), TexturedPly("Upper210524000000-00.jpg"));
    EXPECT_EQ(source.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210601=Stays\r\n");
    // The target's names gain the moved series beside its own.
    EXPECT_EQ(target.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210524=Moved\r\n210601=Theirs\r\n");
}

TEST(SeriesInfo, MovingAcrossFileSystems)
{
    struct stat tmp {}, shm {};
    // Compares device numbers, so the test only runs where /dev/shm is a different file system
    // from the test directory.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(TestDirectory().Path().c_str(), &tmp) != 0 || tmp.st_dev == shm.st_dev)
        GTEST_SKIP() << "needs /dev/shm on another file system";
    TestDirectory source;
    std::string pattern = "/dev/shm/vldstoreXXXXXX";
    // mkdtemp fills in the Xs of pattern in place, so pattern becomes the directory's path.
    ASSERT_TRUE(mkdtemp(pattern.data()));
    source.Write("Upper210524000000-00.ply", "upper");

    // A plain rename cannot cross file systems, so this checks the file arrives with its content
    // and leaves the source.
    MoveSeries(pattern, SeriesInfo("", May25), source.Path(), May24);

    EXPECT_FALSE(source.Exists("Upper210524000000-00.ply"));
    std::ifstream in(pattern + "/Upper210525000000-00.ply");
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "upper");
    // This directory is not a TestDirectory, so it is removed here.
    std::filesystem::remove_all(pattern);
}

TEST(SeriesInfo, MovingNeverReplacesAFile)
{
    // The target day already has a series: both directories stay as they were.
    TestDirectory source, target;
    WriteSeries(source);
    source.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Initial\r\n");
    target.Write("FaceBS210525000000-00.ply", "theirs");
    const auto sourceBefore = source.Names();
    const auto targetBefore = target.Names();
    // The target's FaceBS file makes the 25th a series there. MoveSeries returns false and neither
    // directory changes.
    EXPECT_FALSE(MoveSeries(target.Path(), SeriesInfo("x", May25), source.Path(), May24));
    EXPECT_EQ(source.Names(), sourceBefore);
    EXPECT_EQ(target.Names(), targetBefore);
    EXPECT_EQ(source.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210524=Initial\r\n");

    // Files of the target day that make no series (in any letter case) are kept;
    // the source's file of that name stays where it was.
    TestDirectory other;
    other.Write("waxbt210525000000-00.ply", "theirs");
    other.Write("210525.XPD", "their plan");
    // Lone bite and plan files do not make a series, so the move goes ahead and returns true.
    EXPECT_TRUE(MoveSeries(other.Path(), SeriesInfo("", May25), source.Path(), May24));
    EXPECT_EQ(other.Read("waxbt210525000000-00.ply"), "theirs");
    EXPECT_EQ(other.Read("210525.XPD"), "their plan");
    EXPECT_FALSE(other.Exists("WaxBt210525000000-00.ply"));
    EXPECT_FALSE(other.Exists("210525.xpd"));
    // Files whose new names would clash with the target's are left in the source under their old
    // names.
    EXPECT_EQ(source.Read("WaxBt210524000000-00.ply"), "WaxBt210524000000-00.ply");
    EXPECT_EQ(source.Read("210524.xpd"), "210524.xpd");
    EXPECT_TRUE(other.Exists("Upper210525000000-00.ply"));
}

TEST(SeriesInfo, ADayTheFileNamesCannotHoldMovesNothing)
{
    // Two series; each day a century off reads back as one of them.
    TestDirectory source, target;
    // The source holds two series, and the cases aim at days that read back as one of them.
    WriteSeries(source);
    source.Write("Lower210525000000-00.ply", "theirs");
    source.Write("ModelSeriesInfo.ini", "[SeriesNames]\r\n210524=Initial\r\n210525=Later\r\n");
    const auto before = source.Names();
    const SeriesDateYears years = SeriesDateRange();
    struct Case {
        const char* what;
        platform::TDateTime day;
        std::string into;
    };
    const Case cases[] = {
        {"re-dated a century on, onto the other series", platform::EncodeDate(2121, 5, 25), source.Path()},
        {"renamed on its own day a century on", platform::EncodeDate(2121, 5, 24), source.Path()},
        {"before the first year", platform::EncodeDate(years.First - 1, 12, 31), source.Path()},
        {"after the last year", platform::EncodeDate(years.Last + 1, 1, 1), source.Path()},
        {"moved to another patient a century back", platform::EncodeDate(1921, 5, 24), target.Path()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            MoveSeries(c.into, SeriesInfo("Moved", c.day), source.Path(), May24);
            // Reaching this line means MoveSeries returned instead of throwing.
            ADD_FAILURE() << "moved";
        } catch (const vcl::Exception& e) {
            // The exception carries the same range text the dialog shows.
            EXPECT_EQ(e.Message(), SeriesDateRangeText());
        }
        // After each refused case, the files and names of both directories are exactly as before.
        EXPECT_EQ(source.Names(), before);
        EXPECT_TRUE(target.Names().empty());
        EXPECT_EQ(source.Read("ModelSeriesInfo.ini"), "[SeriesNames]\r\n210524=Initial\r\n210525=Later\r\n");
        EXPECT_EQ(source.Read("Lower210525000000-00.ply"), "theirs");
    }
}

TEST(SeriesInfo, MovingFromOrToAMissingDirectoryFails)
{
    TestDirectory dir;
    dir.Write("Upper210524000000-00.ply");
    // A missing target or source throws EOSError in either direction, and the directory is left as
    // it was.
    EXPECT_THROW(MoveSeries(dir.File("missing"), SeriesInfo("", May24), dir.Path(), May24), vcl::EOSError);
    EXPECT_THROW(MoveSeries(dir.Path(), SeriesInfo("", May24), dir.File("missing"), May24), vcl::EOSError);
    EXPECT_EQ(dir.Names(), std::set<std::string>{"Upper210524000000-00.ply"});
}

} // namespace
