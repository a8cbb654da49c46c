#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <map>
#include <csignal>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "MeshFixtures.h"
#include "StoreTestSupport.h"
#include "common/vtkPLYWriterD.h"
#include "patientstore/ArchiveCheck.h"
#include "patientstore/ArchiveMerge.h"
#include "patientstore/Archiver.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "patientstore/TempDirectory.h"

namespace {

using Snapshot = std::map<std::string, std::string>; // name -> bytes

Snapshot TakeSnapshot(const std::string& folder)
{
    Snapshot files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        files[e.path().filename().string()] = ReadTextFile(e.path().string());
    return files;
}

void WritePly(vtkPolyData* mesh, const std::string& path, const char* texture = nullptr)
{
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    if (texture)
        writer->SetTextureFileName(texture);
    ASSERT_EQ(writer->Write(), 1) << path;
}

void WriteJpeg(const std::string& path)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(200, 120, 90));
    ASSERT_TRUE(image.save(QString::fromStdString(path), "JPG"));
}

// Functions, not globals: the date conversion needs tables that are made at start-up.
platform::TDateTime Day1() { return ParseSeriesDate("210524"); }
platform::TDateTime Day2() { return ParseSeriesDate("220101"); }
platform::TDateTime Day3() { return ParseSeriesDate("230303"); }

// The source patient: two named series, the first with a textured upper
// model, companions of several kinds and a facial analysis that stays behind.
void MakeSourcePatient(const std::string& dir)
{
    WritePly(Sphere(), dir + "/Upper210524000000-00.ply", "Upper210524000000-00.jpg");
    WriteJpeg(dir + "/Upper210524000000-00.jpg");
    WritePly(Sphere(0, 0, -3), dir + "/Lower210524000000-00.ply");
    WritePly(Sphere(0, 0, 2), dir + "/Upper220101000000-00.ply");
    WriteTextFile(dir + "/210524 Setup.tpl", "incoming setup");
    WriteTextFile(dir + "/IDB-210524-1.dat", "idb");
    WriteTextFile(dir + "/FacialAnalysis210524000000-00.xml", "<x/>");
    WriteSeriesNames(dir, {SeriesInfo("Initial", Day1()), SeriesInfo("Final", Day2())});
    TPatientINI ini(dir);
    ini.ID = "A-7";
    ini.FirstName = "Ann";
    ini.LastName = "Lee";
    ini.PracticeName = "Smile Clinic";
    ini.City = "Leeds";
    ini.Save();
}

// Packs the folder with the real 7za and unpacks it through the checked path.
void PackAndUnpack(const std::string& dir, const std::string& archive, const std::string& into)
{
    PackFolder(dir, archive);
    ExtractPatientArchiveChecked(archive, into, nullptr);
}

class ProgressLog : public zelutil::ProgressCallback {
public:
    bool Report(double x, bool) override
    {
        values.push_back(x);
        return false;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    std::vector<double> values;
};

class ArchiveMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        source = temp.Folder("source");
        target = temp.Folder("target");
        MakeSourcePatient(source);
    }
    PrivateTemp temp;
    std::string source;
    std::string target;
};

} // namespace

TEST_F(ArchiveMerge, RoundTripIntoAnEmptyPatientKeepsSeriesNamesAndTextures)
{
    TempDirectory work;
    PackAndUnpack(source, temp.Path("patient.vld"), work.GetPath());

    MeshCheckMode mode = MeshCheckTestCancelable;
    ProgressLog progress;
    MergePatientDirectory(target, work.GetPath(), {Day1(), Day2()}, &mode, &progress);

    const Snapshot before = TakeSnapshot(source);
    const Snapshot after = TakeSnapshot(target);
    for (const char* name : {"Upper210524000000-00.ply", "Upper210524000000-00.jpg", "Lower210524000000-00.ply",
                             "Upper220101000000-00.ply", "210524 Setup.tpl", "IDB-210524-1.dat"})
        EXPECT_TRUE(after.count(name) && after.at(name) == before.at(name)) << name;
    EXPECT_EQ(after.count("FacialAnalysis210524000000-00.xml"), 0u);
    EXPECT_EQ(after.size(), 8u); // the six above, File.INI and ModelSeriesInfo.ini

    const SeriesInfoSet series = GetPatientDirectorySeries(target);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.begin()->Name, "Initial");
    EXPECT_EQ(series.rbegin()->Name, "Final");

    const TPatientINI ini(target);
    EXPECT_EQ(ini.ID, "A-7");
    EXPECT_EQ(ini.FirstName, "Ann");
    EXPECT_EQ(ini.PracticeName, "Smile Clinic");
    EXPECT_EQ(ini.City, "Leeds");

    ASSERT_FALSE(progress.values.empty());
    EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(progress.values.begin(), progress.values.end()));
}

TEST_F(ArchiveMerge, IntoAnExistingPatientReplacesWhatItBringsAndKeepsTheRest)
{
    // The target has the same day with another set of models and names, one
    // companion of its own and one in another letter case, and another day.
    WritePly(Sphere(0, 0, 5), target + "/Lower210524000000-00.ply");
    WriteTextFile(target + "/FaceBS210524000000-00.ply", "old face scan");
    WriteTextFile(target + "/FaceBS210524000000-00.jpg", "old texture");
    WriteTextFile(target + "/210524 Own.tpl", "own setup");
    WriteTextFile(target + "/210524 setup.TPL", "old setup");
    WritePly(Sphere(), target + "/Upper230303000000-00.ply");
    WriteSeriesNames(target, {SeriesInfo("Target name", Day1()), SeriesInfo("Kept", Day3())});
    {
        TPatientINI ini(target);
        ini.ID = "T-1";
        ini.FirstName = "Old";
        ini.Save();
    }
    WriteTextFile(target + "/File.INI", ReadTextFile(target + "/File.INI") + "Extra=kept\r\n");

    TempDirectory work;
    PackAndUnpack(source, temp.Path("patient.vld"), work.GetPath());
    MeshCheckMode mode = MeshCheckTest;
    MergePatientDirectory(target, work.GetPath(), {Day1()}, &mode, nullptr);

    const Snapshot after = TakeSnapshot(target);
    // A kind the archive does not bring is not the archive's to remove.
    EXPECT_EQ(after.at("FaceBS210524000000-00.ply"), "old face scan");
    EXPECT_EQ(after.at("FaceBS210524000000-00.jpg"), "old texture");
    EXPECT_TRUE(after.at("Lower210524000000-00.ply") == ReadTextFile(source + "/Lower210524000000-00.ply"));
    EXPECT_TRUE(after.at("Upper210524000000-00.jpg") == ReadTextFile(source + "/Upper210524000000-00.jpg"));
    EXPECT_EQ(after.at("210524 Own.tpl"), "own setup");
    EXPECT_EQ(after.count("210524 Setup.tpl"), 0u); // the existing spelling is reused
    EXPECT_EQ(after.at("210524 setup.TPL"), "incoming setup");
    EXPECT_EQ(after.count("Upper220101000000-00.ply"), 0u); // a day that was not chosen
    EXPECT_EQ(after.count("Upper230303000000-00.ply"), 1u);

    const SeriesInfoSet series = GetPatientDirectorySeries(target);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(GetSeriesInfo(target, Day1()).Name, "Initial");
    EXPECT_EQ(GetSeriesInfo(target, Day3()).Name, "Kept");

    const TPatientINI ini(target);
    EXPECT_EQ(ini.ID, "T-1");
    EXPECT_EQ(ini.FirstName, "Ann");
    EXPECT_EQ(ini.LastName, "Lee");
    EXPECT_NE(ReadTextFile(ini.path).find("Extra=kept"), std::string::npos);
}

TEST_F(ArchiveMerge, WhatAnAnonymisedArchiveDoesNotHoldStaysAsThePatientHasIt)
{
    {
        TPatientINI ini(target);
        ini.ID = "T-1";
        ini.FirstName = "Jane";
        ini.LastName = "Smith";
        ini.PreferredName = "Janie";
        ini.BirthDate = platform::EncodeDate(1999, 12, 31);
        ini.InitialVisitDate = platform::EncodeDate(2020, 1, 2);
        ini.City = "Springfield";
        ini.ModelNumber = "M1";
        ini.Gender = 1;
        ini.Save();
    }
    {
        // The archive of an export without identifying data: no names, no dates.
        TPatientINI ini(source);
        ini.ClearIdentifyingInfo();
        ini.ModelNumber = "M2";
        ini.Save();
    }
    MeshCheckMode mode = MeshCheckSkip;
    MergePatientDirectory(target, source, {Day1()}, &mode, nullptr);
    const TPatientINI ini(target);
    EXPECT_EQ(ini.ID, "T-1");
    EXPECT_EQ(ini.FirstName + " " + ini.LastName + " " + ini.PreferredName, "Jane Smith Janie");
    EXPECT_EQ(ini.BirthDate, platform::EncodeDate(1999, 12, 31));
    EXPECT_EQ(ini.InitialVisitDate, platform::EncodeDate(2020, 1, 2));
    EXPECT_EQ(ini.City, "Springfield");
    EXPECT_EQ(ini.Gender, 1);
    EXPECT_EQ(ini.ModelNumber, "M2"); // what the archive holds replaces the patient's
    EXPECT_EQ(ini.PracticeName, "Smile Clinic");
}

TEST_F(ArchiveMerge, BlankTargetIdTakesTheArchivesAndUnnamedSeriesDropTheName)
{
    WritePly(Sphere(), target + "/Upper210524000000-00.ply");
    WriteSeriesNames(target, {SeriesInfo("Target name", Day1())});
    WriteSeriesNames(source, {SeriesInfo("", Day1()), SeriesInfo("Final", Day2())});

    // Blanks, and invisible format characters (a zero-width space, a byte
    // order mark), name no patient either.
    for (const char* blank : {" \t ", "\xE2\x80\x8B", " \xEF\xBB\xBF "}) {
        SCOPED_TRACE(blank);
        {
            TPatientINI ini(target);
            ini.ID = blank;
            ini.Save();
        }
        MeshCheckMode mode = MeshCheckSkip;
        MergePatientDirectory(target, source, {Day1()}, &mode, nullptr);
        EXPECT_EQ(TPatientINI(target).ID, "A-7");
        EXPECT_EQ(GetSeriesInfo(target, Day1()).Name, "");
    }
}

TEST_F(ArchiveMerge, FailuresBeforeTheFilesAreInPlaceLeaveTheTargetUnchanged)
{
    WritePly(Sphere(0, 0, 5), target + "/Lower210524000000-00.ply");
    WriteTextFile(target + "/FaceBS210524000000-00.ply", "old face scan");
    WriteSeriesNames(target, {SeriesInfo("Target name", Day1())});
    {
        TPatientINI ini(target);
        ini.ID = "T-1";
        ini.Save();
    }
    const Snapshot before = TakeSnapshot(target);

    // A self-intersecting lower model fails the integrity pass.
    WritePly(Joined(Sphere(), Sphere(0.5, 0, 0)), source + "/Lower210524000000-00.ply");
    MeshCheckMode mode = MeshCheckTestCancelable;
    const std::string text = ThrownText([&] { MergePatientDirectory(target, source, {Day1()}, &mode, nullptr); });
    // The finding names the file as well as the kind of model.
    EXPECT_EQ(text.rfind("vcl:Lower210524000000-00.ply did not pass the integrity test.  The lower model has been "
                         "tested",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("mesh is self-intersecting."), std::string::npos);
    EXPECT_TRUE(TakeSnapshot(target) == before);

    // An incoming file that cannot be copied (here a link, which is never
    // followed) fails after other files were already copied in.
    ASSERT_EQ(::symlink((source + "/Upper210524000000-00.ply").c_str(),
                        (source + "/Upper210524000000-05.ply").c_str()), 0);
    mode = MeshCheckSkip;
    EXPECT_NE(ThrownText([&] { MergePatientDirectory(target, source, {Day1()}, &mode, nullptr); }), "none");
    EXPECT_TRUE(TakeSnapshot(target) == before);
}

TEST_F(ArchiveMerge, AFullDiskWhileCopyingInLeavesTheTargetUnchanged)
{
    WritePly(Sphere(0, 0, 5), target + "/Lower210524000000-00.ply");
    WriteSeriesNames(target, {SeriesInfo("Target name", Day1())});
    const Snapshot before = TakeSnapshot(target);

    // A file size limit stands in for a disk that fills: the small companions
    // are copied in, the first model is not.
    const auto modelSize = static_cast<std::int64_t>(std::filesystem::file_size(source + "/Lower210524000000-00.ply"));
    ASSERT_GT(modelSize, 100);
    rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = static_cast<rlim_t>(modelSize / 2);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    MeshCheckMode mode = MeshCheckSkip;
    const std::string text = ThrownText([&] { MergePatientDirectory(target, source, {Day1()}, &mode, nullptr); });
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_NE(text, "none");
    EXPECT_TRUE(TakeSnapshot(target) == before); // no staged file left behind either
}

TEST_F(ArchiveMerge, AFailedRenameKeepsTheOldModelsOfTheDay)
{
    // The target's face scan of the day is not in the archive and would go on
    // success; a folder under an incoming model's name makes its rename fail.
    WriteTextFile(target + "/FaceBS210524000000-00.ply", "old face scan");
    temp.Folder("target/Upper210524000000-00.ply");
    MeshCheckMode mode = MeshCheckSkip;
    EXPECT_NE(ThrownText([&] { MergePatientDirectory(target, source, {Day1()}, &mode, nullptr); }), "none");
    EXPECT_EQ(ReadTextFile(target + "/FaceBS210524000000-00.ply"), "old face scan");
    for (const auto& e : std::filesystem::directory_iterator(target))
        EXPECT_NE(e.path().filename().string().rfind(".import-", 0), 0u) << e.path();
}

TEST_F(ArchiveMerge, IncomingNamesOfOneSpellingLandOnOneFile)
{
    WriteTextFile(target + "/idb-210524-1.DAT", "the target's");
    WriteTextFile(source + "/Idb-210524-2.dat", "second, one case");
    WriteTextFile(source + "/IDB-210524-2.DAT", "second, other case");
    MeshCheckMode mode = MeshCheckSkip;
    MergePatientDirectory(target, source, {Day1()}, &mode, nullptr);

    std::vector<std::string> idb;
    for (const auto& e : TakeSnapshot(target)) {
        if (e.first.rfind("IDB", 0) == 0 || e.first.rfind("idb", 0) == 0 || e.first.rfind("Idb", 0) == 0)
            idb.push_back(e.first + "=" + e.second);
    }
    EXPECT_EQ(idb, (std::vector<std::string>{"IDB-210524-2.DAT=second, one case", "idb-210524-1.DAT=idb"}));
}

TEST_F(ArchiveMerge, SkippedChecksReportTheFileWorkOverTheWholeRange)
{
    WritePly(Joined(Sphere(), Sphere(0.5, 0, 0)), source + "/Lower210524000000-00.ply");
    MeshCheckMode mode = MeshCheckSkip;
    ProgressLog progress;
    MergePatientDirectory(target, source, {Day1()}, &mode, &progress);
    ASSERT_FALSE(progress.values.empty());
    EXPECT_DOUBLE_EQ(progress.values.front(), 0.0);
    EXPECT_DOUBLE_EQ(progress.values.back(), 1.0);
    EXPECT_TRUE(Exists(target + "/Lower210524000000-00.ply"));
}

// What a series of an unpacked archive lacks: for every kind of model of
// which the archive holds a file of that day, the main model that the store
// shows and exports must be there as a model file; and every arch that the
// patient's series of that day has, named as the patient has it.
TEST(ArchiveSeriesWhole, MissingModelsAreTheMainModelsOfTheKindsTheArchiveShows)
{
    PrivateTemp temp;
    const struct {
        std::vector<const char*> files;
        std::vector<std::string> missing;
        std::vector<const char*> patient; // the patient's files
    } cases[] = {
        {{"Upper210524000000-00.ply", "Lower210524000000-00.ply", "Upper210524000000-00.ini"}, {}, {}},
        // An export without the original scans: the trimmed model stands for them.
        {{"Upper210524000000-96.ply", "Upper210524000000-00.ini", "Upper210524000000-96.ini"}, {}, {}},
        {{"Upper210524000000-00210601120000.ply", "Upper210524000000-00.ini"}, {}, {}},
        {{"FaceRL210524000000-00.PLY", "FaceRL210524000000-00.xml"}, {}, {}},
        {{"Upper210524000000-00.ini", "Lower210524000000-00.jpg"},
         {"Upper210524000000-00.ply", "Lower210524000000-00.ply"}, {}},
        // The views would take the 96 model that only its settings name.
        {{"Upper210524000000-00.ply", "Upper210524000000-96.ini"}, {"Upper210524000000-96.ply"}, {}},
        {{"Lower210524000000-Tx.ini", "Lower210524000000-11210601120000.ply"}, {"Lower210524000000-00.ply"}, {}},
        {{"Upper210524000000-00.ply", "Upper220101000000-00.ini"}, {}, {}}, // another day
        // The arches of the patient's series of that day.
        {{"Lower210524000000-00.ply"}, {"Upper210524000000-00.ply"},
         {"Upper210524000000-00.ply", "Upper210524000000-00.jpg", "Lower210524000000-00.ply"}},
        {{"Upper210524000000-00.ply", "Upper210524000000-00.jpg"}, {"Lower210524000000-96.ply"},
         {"Upper210524000000-00.ply", "Lower210524000000-00.ply", "Lower210524000000-96.ply"}},
        {{"Upper210524000000-00.ini"}, {"Upper210524000000-00.ply", "Lower210524000000-00.ply"},
         {"Lower210524000000-00.ply"}},
        // Kinds an export leaves out by default, settings without a model,
        // another day: nothing the archive must bring.
        {{"Upper210524000000-00.ply", "Lower210524000000-00.ply"}, {},
         {"WaxBt210524000000-00.ply", "FaceBS210524000000-00.ply", "Upper220101000000-00.ply"}},
        {{"Upper210524000000-00.ply"}, {}, {"Lower210524000000-00.ini", "Lower210524000000-Tx.ini"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = temp.Folder("case" + std::to_string(n));
        const std::string patient = temp.Folder("patient" + std::to_string(n++));
        for (const char* name : c.files)
            WriteTextFile(dir + "/" + name, "x");
        for (const char* name : c.patient)
            WriteTextFile(patient + "/" + name, "x");
        EXPECT_EQ(MissingSeriesModels(dir, ParseSeriesDate("210524"), patient), c.missing) << c.files[0];
    }
    EXPECT_EQ(IncompleteSeriesMessage(SeriesInfo("Progress", ParseSeriesDate("250114")), {"Upper250114000000-00.ply"}),
              "The series Progress (1/14/2025) was not imported because its model file \"Upper250114000000-00.ply\" "
              "is missing from the archive.");
    EXPECT_EQ(IncompleteSeriesMessage(SeriesInfo("", ParseSeriesDate("250114")), {"a.ply", "b.ply", "c.ply"}),
              "The series 1/14/2025 was not imported because its model files \"a.ply\", \"b.ply\" and \"c.ply\" "
              "are missing from the archive.");
}

TEST_F(ArchiveMerge, ASeriesWithoutItsModelsIsNeverMerged)
{
    TempDirectory work;
    PackAndUnpack(source, temp.Path("patient.vld"), work.GetPath());
    // Its settings came, its model did not.
    std::remove((work.GetPath() + "/Upper220101000000-00.ply").c_str());
    WriteTextFile(work.GetPath() + "/Upper220101000000-00.ini", "[Main]\r\nMode=1\r\n");
    WritePly(Sphere(0, 0, 5), target + "/Upper220101000000-00.ply");
    const auto before = TakeSnapshot(target);
    MeshCheckMode mode = MeshCheckTest;
    EXPECT_EQ(ThrownText([&] { MergePatientDirectory(target, work.GetPath(), {Day1(), Day2()}, &mode, nullptr); }),
              "vcl:The series Final (1/1/2022) was not imported because its model file \"Upper220101000000-00.ply\" "
              "is missing from the archive.");
    EXPECT_EQ(TakeSnapshot(target), before);
}

// An archive's series takes the place of the patient's models it brings (of
// the same name, and of its kind the one the views would show instead),
// each with its texture and settings; every other file of the patient's day
// stays. One that lacks an arch the patient's series has is refused whole.
TEST(ArchiveMergeReplaces, OnlyWhatTheArchiveBringsInItsPlace)
{
    PrivateTemp temp;
    // "#" stands for the day and time, 210524000000.
    const auto name = [](std::string text) { return text.replace(text.find('#'), 1, "210524000000"); };
    const struct {
        const char* what;
        std::vector<const char*> patient;
        std::vector<const char*> archive;
        std::vector<const char*> after; // the patient's files; "+" in front: with the archive's bytes
        const char* refusal;
    } cases[] = {
        {"a textured model brought plain takes its texture and settings along",
         {"Upper#-00.ply", "Upper#-00.jpg", "Upper#-00.ini", "Lower#-00.ply"},
         {"Upper#-00.ply", "Lower#-00.ply"},
         {"+Upper#-00.ply", "+Lower#-00.ply"}, nullptr},
        {"the export's defaults: the original scan, the teeth and the bite stay",
         {"Upper#-00.ply", "Upper#-00.ini", "Upper#-96.ply", "Upper#-96.jpg", "Upper#-96.ini", "Upper#-Tx.ini",
          "Upper#-11210601120000.ply", "Upper#-r11.ply", "Lower#-00.ply", "WaxBt#-00.ply", "WaxBt#-00.ini"},
         {"Upper#-00.ini", "Upper#-96.ply", "Upper#-96.jpg", "Upper#-96.ini", "Upper#-Tx.ini", "Lower#-00.ply"},
         {"Upper#-00.ply", "+Upper#-00.ini", "+Upper#-96.ply", "+Upper#-96.jpg", "+Upper#-96.ini", "+Upper#-Tx.ini",
          "Upper#-11210601120000.ply", "Upper#-r11.ply", "+Lower#-00.ply", "WaxBt#-00.ply", "WaxBt#-00.ini"},
         nullptr},
        {"a model the views would show instead of the archive's goes",
         {"Upper#-00.ply", "Upper#-96.ply", "Upper#-96.jpg", "Lower#-00.ply", "Lower#-00210601120000.ply"},
         {"Upper#-00.ply", "Lower#-00.ply"},
         {"+Upper#-00.ply", "+Lower#-00.ply"}, nullptr},
        {"kinds the archive does not bring stay, new ones come",
         {"Upper#-00.ply", "Lower#-00.ply", "FaceBS#-00.ply", "FaceBS#-00.jpg"},
         {"Upper#-00.ply", "Lower#-00.ply", "FaceRL#-00.ply"},
         {"+Upper#-00.ply", "+Lower#-00.ply", "FaceBS#-00.ply", "FaceBS#-00.jpg", "+FaceRL#-00.ply"}, nullptr},
        {"an arch the archive lacks",
         {"Upper#-00.ply", "Upper#-00.jpg", "Upper#-00.ini", "Lower#-00.ply"},
         {"Lower#-00.ply"},
         {"Upper#-00.ply", "Upper#-00.jpg", "Upper#-00.ini", "Lower#-00.ply"},
         "vcl:The series Initial (5/24/2021) was not imported because its model file \"Upper210524000000-00.ply\" is "
         "missing from the archive."},
        {"the patient's only arch, which the archive lacks",
         {"Lower#-96.ply", "Lower#-00.ply"},
         {"Upper#-00.ply"},
         {"Lower#-96.ply", "Lower#-00.ply"},
         "vcl:The series Initial (5/24/2021) was not imported because its model file \"Lower210524000000-96.ply\" is "
         "missing from the archive."},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = temp.Folder("source" + std::to_string(n));
        const std::string target = temp.Folder("target" + std::to_string(n++));
        for (const char* file : c.patient)
            WriteTextFile(target + "/" + name(file), "patient");
        for (const char* file : c.archive)
            WriteTextFile(source + "/" + name(file), "archive");
        WriteSeriesNames(source, {SeriesInfo("Initial", Day1())});
        MeshCheckMode mode = MeshCheckSkip;
        EXPECT_EQ(ThrownText([&] { MergePatientDirectory(target, source, {Day1()}, &mode, nullptr); }),
                  c.refusal ? c.refusal : "none");
        Snapshot expected;
        for (const char* file : c.after)
            expected[name(file[0] == '+' ? file + 1 : file)] = file[0] == '+' ? "archive" : "patient";
        Snapshot models = TakeSnapshot(target);
        models.erase("File.INI");
        models.erase("ModelSeriesInfo.ini");
        EXPECT_EQ(models, expected);
    }
}
