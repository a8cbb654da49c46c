#include <gtest/gtest.h>

#include <QImage>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "ExportFixtures.h"
#include "MeshFixtures.h"
#include "StoreTestSupport.h"
#include "common/vtkPLYWriterD.h"
#include "general/tests/QtTestApp.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/ArchivePatient.h"
#include "patientstore/Archiver.h"
#include "patientstore/ImportDialogs.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/MessageBox.h"

namespace {

const char* const kCanceled = "The operation was canceled by the user.";

void WritePly(vtkPolyData* mesh, const std::string& path)
{
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(path.c_str());
    writer->SetInputData(mesh);
    ASSERT_EQ(writer->Write(), 1) << path;
}

std::string Join(const std::vector<std::string>& parts)
{
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : " | ") + p;
    return text;
}

// One answer of the series dialog.
struct SeriesAnswer {
    bool ok = true;
    bool useFileNameAsId = false;
    bool importAllSeries = false;
};

// Stands in for the dialogs of the model-import subsystem and writes what
// it was asked into one log.
class FakeImportDialogs : public ImportDialogs {
public:
    bool ChooseArchiveSeries(const std::string& extractedDirectory, const std::string& archiveName,
                             PatientInfoCallback, void*, bool show, bool& useFileNameAsId, bool& importAllSeries,
                             std::set<platform::TDateTime>& dates) override
    {
        log.push_back("series " + archiveName + (show ? " shown" : " hidden") + (useFileNameAsId ? " id" : "") +
                      (importAllSeries ? " all" : ""));
        if (!show)
            return (dates = GetSeriesDates(GetPatientDirectorySeries(extractedDirectory)), true);
        const SeriesAnswer answer = answers.empty() ? SeriesAnswer() : answers.front();
        if (!answers.empty())
            answers.pop_front();
        if (!answer.ok)
            return false;
        useFileNameAsId = answer.useFileNameAsId;
        importAllSeries = answer.importAllSeries;
        dates = GetSeriesDates(GetPatientDirectorySeries(extractedDirectory));
        return true;
    }
    void ShowImportResult(const ImportErrorList& rows) override
    {
        std::vector<std::string> texts;
        for (const ImportError& row : rows)
            texts.push_back(std::filesystem::path(row.Path).filename().string() + ": " + row.Message +
                            (row.Success ? " (ok)" : row.Canceled ? " (canceled)" : " (failed)"));
        log.push_back("result " + Join(texts));
    }
    bool ImportGenericModels(const std::string& targetDirectory, const std::set<std::string>& modelFiles) override
    {
        std::vector<std::string> names;
        for (const std::string& f : modelFiles)
            names.push_back(std::filesystem::path(f).filename().string());
        log.push_back("models " + std::filesystem::path(targetDirectory).filename().string() + ": " + Join(names));
        return true;
    }

    ArchiveIntegrityAnswer AskArchiveIntegrity(const std::string& finding) override
    {
        // The finding's first words: the model's file.
        log.push_back("integrity " + finding.substr(0, finding.find(' ')));
        const ArchiveIntegrityAnswer answer =
            integrityAnswers.empty() ? ArchiveIntegrityAnswer::Abort : integrityAnswers.front();
        if (!integrityAnswers.empty())
            integrityAnswers.pop_front();
        return answer;
    }

    std::deque<SeriesAnswer> answers;
    std::deque<ArchiveIntegrityAnswer> integrityAnswers;
    std::vector<std::string> log;
};

// What the calling program's callbacks saw; userData points here.
struct Caller {
    std::string target;
    std::string patient; // the patient folder an archive belongs to ("" for none)
    std::vector<std::string> log;
};

std::string PatientInfo(void* userData, std::string source)
{
    auto* caller = static_cast<Caller*>(userData);
    caller->log.push_back("info [" + std::string(source.empty() ? "" : "dir") + "]");
    return caller->patient;
}

std::string TargetDirectory(void* userData, std::string source)
{
    auto* caller = static_cast<Caller*>(userData);
    caller->log.push_back("target [" + std::string(source.empty() ? "" : "dir") + "]");
    return caller->target;
}

void ImportDone(void* userData)
{
    static_cast<Caller*>(userData)->log.push_back("done");
}

class ImportFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (GetArchiverPath().empty())
            GTEST_SKIP() << "7za is not installed";
        EnsureTestApplication();
        TZELForm::RegisterGlobalFixes();
        dialogs = std::make_shared<FakeImportDialogs>();
        previousDialogs = SetImportDialogs(dialogs);
        fileDialogs = std::make_shared<platform::ScriptedFileDialogPresenter>();
        previousFileDialogs = platform::SetFileDialogPresenter(fileDialogs);
        boxes = std::make_shared<testenv::RecordingPresenter>();
        previousBoxes = platform::SetMessageBoxPresenter(boxes);
        caller.target = temp.Folder("Target");
    }
    void TearDown() override
    {
        SetImportDialogs(previousDialogs);
        platform::SetFileDialogPresenter(previousFileDialogs);
        platform::SetMessageBoxPresenter(previousBoxes);
    }

    // A patient archive with one series on 24 May 2021 made with the real 7za.
    std::string MakeArchive(const std::string& name, bool selfIntersecting = false, bool upperToo = false,
                            const std::string& id = std::string())
    {
        const std::string dir = temp.Folder("src-" + name);
        WritePly(upperToo ? Joined(Sphere(), Sphere(0.5, 0, 0)) : Sphere(), dir + "/Upper210524000000-00.ply");
        WritePly(selfIntersecting ? Joined(Sphere(), Sphere(0.5, 0, 0)) : Sphere(0, 0, -3),
                 dir + "/Lower210524000000-00.ply");
        WriteSeriesNames(dir, {SeriesInfo("Setup", ParseSeriesDate("210524"))});
        TPatientINI ini(dir);
        ini.ID = id.empty() ? "P-" + name : id;
        ini.Save();
        const std::string archive = temp.Path(name);
        PackFolder(dir, archive);
        return archive;
    }

    PrivateTemp temp;
    Caller caller;
    std::shared_ptr<FakeImportDialogs> dialogs;
    std::shared_ptr<ImportDialogs> previousDialogs;
    std::shared_ptr<platform::ScriptedFileDialogPresenter> fileDialogs;
    std::shared_ptr<platform::FileDialogPresenter> previousFileDialogs;
    std::shared_ptr<testenv::RecordingPresenter> boxes;
    std::shared_ptr<platform::MessageBoxPresenter> previousBoxes;
};

} // namespace

TEST_F(ImportFilesTest, AnEmptySetAsksForFilesAndCancellingDoesNothing)
{
    fileDialogs->Cancel();
    fileDialogs->Cancel();
    ImportFiles({}, true, PatientInfo, TargetDirectory, ImportDone, &caller);
    ImportFiles({}, false, PatientInfo, TargetDirectory, ImportDone, &caller);

    ASSERT_EQ(fileDialogs->Requests().size(), 2u);
    const platform::FileDialogRequest& withModels = fileDialogs->Requests()[0];
    EXPECT_EQ(withModels.title, "Import 3D Models");
    EXPECT_EQ(withModels.okButtonLabel, "Import");
    EXPECT_EQ(withModels.defaultExtension, "vld");
    EXPECT_EQ(withModels.clientGuid, "{02B6BF6C-F8A8-4F80-BBC5-7BB766CD5871}");
    EXPECT_TRUE(withModels.multiSelect);
    std::vector<std::string> filters;
    for (const auto& f : withModels.filters)
        filters.push_back(f.description + "=" + f.masks);
    EXPECT_EQ(Join(filters), "All supported formats=*.stl;*.ply;*.obj;*.vld | "
                             "Velder Dental Council Patient Archives (*.vld)=*.vld | "
                             "Stereolithography File Format (*.stl)=*.stl | "
                             "Stanford Polygon File Format (*.ply)=*.ply | "
                             "Alias Wavefront Object (*.obj)=*.obj | All files (*.*)=*.*");
    filters.clear();
    for (const auto& f : fileDialogs->Requests()[1].filters)
        filters.push_back(f.description + "=" + f.masks);
    EXPECT_EQ(Join(filters), "Velder Dental Council Patient Archives (*.vld)=*.vld | All files (*.*)=*.*");

    EXPECT_TRUE(caller.log.empty());
    EXPECT_TRUE(dialogs->log.empty());
}

TEST_F(ImportFilesTest, ArchivesFirstWithTheirReportThenTheModels)
{
    const std::string archive = MakeArchive("Patient.VLD");
    WriteTextFile(temp.Path("scan.PLY"), "ply");
    // Only the last extension counts: this is taken for an archive.
    WriteTextFile(temp.Path("scan.ply.bak"), "not an archive");
    ImportFiles({archive, temp.Path("scan.PLY"), temp.Path("scan.ply.bak")}, true, PatientInfo, TargetDirectory,
                ImportDone, &caller);

    EXPECT_EQ(Join(dialogs->log),
              "series Patient.VLD shown | result Patient.VLD: Successful. (ok) | scan.ply.bak: The file "
              "\"scan.ply.bak\" is neither a patient archive nor a model file this program reads (STL, PLY, OBJ). "
              "(failed) | models Target: scan.PLY");
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir] | info [] | target [] | done");
    EXPECT_EQ(GetSeriesInfo(caller.target, ParseSeriesDate("210524")).Name, "Setup");
    EXPECT_TRUE(Exists(caller.target + "/Lower210524000000-00.ply"));
    EXPECT_EQ(TPatientINI(caller.target).ID, "P-Patient.VLD");
}

TEST_F(ImportFilesTest, WithoutModelsEveryFileIsAnArchiveAndModelsNeedATarget)
{
    WriteTextFile(temp.Path("jaw.stl"), "solid jaw\nendsolid jaw\n");
    ImportFiles({temp.Path("jaw.stl")}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(Join(dialogs->log), "result jaw.stl: The file \"jaw.stl\" is not a valid patient archive. (failed)");
    EXPECT_TRUE(caller.log.empty());

    // Model files without a target directory are dropped without a word.
    dialogs->log.clear();
    caller.target.clear();
    ImportFiles({temp.Path("jaw.stl")}, true, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_TRUE(dialogs->log.empty());
    EXPECT_EQ(Join(caller.log), "info [] | target []");
    EXPECT_TRUE(boxes->boxes.empty());
}

TEST_F(ImportFilesTest, ModelsForAPatientDirectoryThatDoesNotExistAreRefusedBeforeTheyAreRead)
{
    // A patient's folder that is not where the program looks for it (the data
    // path changed), and an ordinary file where a folder should be.
    WriteTextFile(temp.Path("jaw.stl"), "solid jaw\nendsolid jaw\n");
    WriteTextFile(temp.Path("NOTES.INI"), "not a folder");
    for (const std::string& missing : {temp.Path("OtherData") + "/000123/", temp.Path("NOTES.INI") + "/"}) {
        SCOPED_TRACE(missing);
        caller.target = missing;
        caller.log.clear();
        boxes->boxes.clear();
        ImportFiles({temp.Path("jaw.stl")}, true, PatientInfo, TargetDirectory, ImportDone, &caller);
        EXPECT_TRUE(dialogs->log.empty());
        EXPECT_EQ(Join(caller.log), "info [] | target []");
        ASSERT_EQ(boxes->boxes.size(), 1u);
        EXPECT_EQ(boxes->boxes[0].text, "The models cannot be imported because the patient directory \"" + missing +
                                            "\" does not exist.");
        EXPECT_EQ(boxes->boxes[0].icon, platform::MessageBoxIcon::Error);
        EXPECT_FALSE(Exists(missing));
    }
}

TEST_F(ImportFilesTest, ImportAllInTheFirstDialogSkipsTheOthersWithTheSameIdChoice)
{
    const std::set<std::string> archives = {MakeArchive("a.vld"), MakeArchive("b.vld"), MakeArchive("c.vld")};
    dialogs->answers.push_back({true, true, true});
    ImportFiles(archives, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(Join(dialogs->log), "series a.vld shown | series b.vld hidden id all | series c.vld hidden id all | "
                                  "result a.vld: Successful. (ok) | b.vld: Successful. (ok) | c.vld: Successful. (ok)");
    EXPECT_EQ(Join(caller.log),
              "info [dir] | target [dir] | info [dir] | target [dir] | info [dir] | target [dir] | done");
}

// A cancel is no failure: the rows of the archive canceled and of every later
// one say so, and none of them counts as failed.
TEST_F(ImportFilesTest, ACancelledDialogOrRefusedTargetCancelsThatArchiveAndEveryLaterOne)
{
    const std::set<std::string> archives = {MakeArchive("a.vld"), MakeArchive("b.vld"), MakeArchive("c.vld")};
    dialogs->answers.push_back({true, false, false});
    dialogs->answers.push_back({false, false, false});
    ImportFiles(archives, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(Join(dialogs->log), std::string("series a.vld shown | series b.vld shown | result a.vld: Successful. "
                                              "(ok) | b.vld: ") + kCanceled + " (canceled) | c.vld: " + kCanceled +
                                      " (canceled)");
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir] | done");

    dialogs->log.clear();
    caller.log.clear();
    caller.target.clear();
    ImportFiles(archives, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(Join(dialogs->log), std::string("series a.vld shown | result a.vld: ") + kCanceled +
                                      " (canceled) | b.vld: " + kCanceled + " (canceled) | c.vld: " + kCanceled +
                                      " (canceled)");
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir]");
}

// An archive of a patient without series (its "File.INI" and
// "ModelSeriesInfo.ini" alone, as the export makes it) offers nothing to
// choose, asks for no target and is no success.
TEST_F(ImportFilesTest, AnArchiveWithoutSeriesOffersNothingAndSaysSo)
{
    const std::string dir = temp.Folder("src-empty");
    TPatientINI ini(dir);
    ini.ID = "P-empty";
    ini.Save();
    const std::string empty = temp.Path("empty.vld");
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(dir, {}, ExportCategorySet(), empty, &skip, false, nullptr, 0.0, nullptr);
    ASSERT_TRUE(Exists(empty));
    const std::string whole = MakeArchive("whole.vld");

    ImportFiles({empty, whole}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(Join(dialogs->log), "series whole.vld shown | result empty.vld: The patient archive \"empty.vld\" holds "
                                  "no 3D model series, so nothing was imported from it. (failed) | whole.vld: "
                                  "Successful. (ok)");
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir] | done");
}

TEST_F(ImportFilesTest, AnArchiveThatFailsTheMeshTestsLeavesTheTargetAlone)
{
    const std::string bad = MakeArchive("bad.vld", true);
    WriteTextFile(caller.target + "/Lower210524000000-00.ply", "the target's own lower model");
    ImportFiles({bad}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    ASSERT_EQ(dialogs->log.size(), 3u);
    // Asked, and answered Abort.
    EXPECT_EQ(dialogs->log[1], "integrity Lower210524000000-00.ply");
    // The row names the model's file and the finding.
    EXPECT_NE(dialogs->log[2].find("bad.vld: Lower210524000000-00.ply did not pass the integrity test.  The lower "
                                   "model has been tested to see if it is self-intersecting"),
              std::string::npos)
        << dialogs->log[2];
    EXPECT_EQ(ReadTextFile(caller.target + "/Lower210524000000-00.ply"), "the target's own lower model");
    // The models are tested before the program is asked for a target, so it
    // makes nothing for the archive; its patient is only looked up.
    EXPECT_EQ(Join(caller.log), "info [dir]");
}

TEST_F(ImportFilesTest, ACancelInTheProgressEndsTheArchiveAndThenTheWholeImport)
{
    const std::set<std::string> archives = {MakeArchive("a.vld"), MakeArchive("b.vld")};
    ImportErrorList rows;
    bool imported = false;
    // The first report (the first archive's step) passes; the next one, in
    // the extraction, asks to cancel.
    TestProgress progress(1);
    EXPECT_EQ(ThrownText([&] {
                  ImportPatientArchiveList(archives, &rows, PatientInfo, TargetDirectory, &caller, &imported,
                                           &progress);
              }),
              "canceled");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Message, kCanceled);
    EXPECT_TRUE(rows[0].Canceled);
    EXPECT_FALSE(imported);
    EXPECT_TRUE(dialogs->log.empty());
}

// Real scans fail the tests (neighbouring teeth overlap): the integrity
// question is asked once per archive. Abort keeps today's row and the target;
// Ignore imports the archive as it is; closing the question cancels it.
TEST_F(ImportFilesTest, AnArchiveThatFailsTheMeshTestsIsPutToThePersonOnce)
{
    const std::string finding =
        "Upper210524000000-00.ply did not pass the integrity test.  The upper model has been tested to see if it is "
        "self-intersecting";
    struct Case {
        const char* name;
        ArchiveIntegrityAnswer answer;
        bool imported;
        std::string row;
        std::string callbacks;
    };
    for (const Case& c : std::vector<Case>{
             {"Abort", ArchiveIntegrityAnswer::Abort, false, finding, "info [dir]"},
             {"Ignore", ArchiveIntegrityAnswer::Ignore, true, "Successful. (ok)", "info [dir] | target [dir] | done"},
             {"closed", ArchiveIntegrityAnswer::Cancel, false, kCanceled, "info [dir]"},
         }) {
        SCOPED_TRACE(c.name);
        // Both models fail; one question.
        const std::string bad = MakeArchive(std::string(c.name) + ".vld", true, true);
        caller.target = temp.Folder(std::string("Target-") + c.name);
        caller.log.clear();
        dialogs->log.clear();
        WriteTextFile(caller.target + "/Lower210524000000-00.ply", "the target's own lower model");
        dialogs->integrityAnswers = {c.answer};
        ImportFiles({bad}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
        ASSERT_EQ(dialogs->log.size(), 3u) << Join(dialogs->log);
        EXPECT_EQ(dialogs->log[1], "integrity Upper210524000000-00.ply");
        EXPECT_EQ(dialogs->log[2].rfind("result " + std::string(c.name) + ".vld: " + c.row, 0), 0u) << dialogs->log[2];
        EXPECT_EQ(ReadTextFile(caller.target + "/Lower210524000000-00.ply") != "the target's own lower model",
                  c.imported);
        EXPECT_EQ(platform::IsRegularFile(caller.target + "/Upper210524000000-00.ply"), c.imported);
        EXPECT_EQ(Join(caller.log), c.callbacks);
    }
}

TEST_F(ImportFilesTest, EachArchiveOfASetAsksForItself)
{
    const std::string first = MakeArchive("a.vld", true);
    const std::string good = MakeArchive("b.vld");
    const std::string second = MakeArchive("c.vld", true);
    dialogs->integrityAnswers = {ArchiveIntegrityAnswer::Ignore, ArchiveIntegrityAnswer::Abort};
    ImportFiles({first, good, second}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    ASSERT_EQ(dialogs->log.size(), 6u) << Join(dialogs->log);
    EXPECT_EQ(Join({dialogs->log[0], dialogs->log[1], dialogs->log[2], dialogs->log[3], dialogs->log[4]}),
              "series a.vld shown | integrity Lower210524000000-00.ply | series b.vld shown | series c.vld shown | "
              "integrity Lower210524000000-00.ply");
    EXPECT_EQ(dialogs->log[5].rfind("result a.vld: Successful. (ok) | b.vld: Successful. (ok) | c.vld: "
                                    "Lower210524000000-00.ply did not pass the integrity test.",
                                    0),
              0u)
        << dialogs->log[5];
}

namespace {
// Asks to cancel from the first report (or step end) at or past a fraction
// on, as a click taken by the progress window there.
class CancelFrom : public zelutil::ProgressCallback {
public:
    explicit CancelFrom(double from) : from_(from) {}
    bool Report(double x, bool c) override
    {
        Note(x);
        return c && pending;
    }
    bool Restart(double x, bool c) override { return Report(x, c); }
    void ReportStepEnd(double x) override { Note(x); }
    bool pending = false;

private:
    void Note(double x)
    {
        if (x >= from_ - 1e-9)
            pending = true;
    }
    double from_;
};
} // namespace

// A cancel taken after the archive was unpacked, and after its models were
// tested, is answered before the merge, which cannot stop: the archive is
// not imported and not reported "Successful.".
TEST_F(ImportFilesTest, ACancelBetweenTheExtractionAndTheMergeImportsNothing)
{
    for (double from : {0.15, 0.83}) {
        SCOPED_TRACE(from);
        const std::string archive = MakeArchive("a" + std::to_string(from) + ".vld");
        caller.target = temp.Folder("Target" + std::to_string(from));
        caller.log.clear();
        ImportErrorList rows;
        bool imported = false;
        CancelFrom progress(from);
        EXPECT_EQ(ThrownText([&] {
                      ImportPatientArchiveList({archive}, &rows, PatientInfo, TargetDirectory, &caller, &imported,
                                               &progress);
                  }),
                  "none");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].Message, kCanceled);
        EXPECT_FALSE(imported);
        EXPECT_FALSE(platform::IsRegularFile(caller.target + "/Upper210524000000-00.ply"));
        EXPECT_EQ(Join(caller.log), "info [dir]");
    }
}

// A series of an archive whose models are missing (only their settings, a
// texture and the series' name came) never takes the place of the patient's
// series of that day, nor adds one; the archive's row says which series was
// left out and why, and "Successful." stands only for an archive whose every
// chosen series came in whole.
TEST_F(ImportFilesTest, ASeriesIsMergedOnlyWhole)
{
    const auto pack = [&](const std::string& name, bool wholeSeries) {
        const std::string dir = temp.Folder("src-" + name);
        if (wholeSeries) {
            WritePly(Sphere(), dir + "/Upper210524000000-00.ply");
            WritePly(Sphere(0, 0, -3), dir + "/Lower210524000000-00.ply");
        }
        for (const char* companion : {"Upper210601000000-00.ini", "Upper210601000000-Tx.ini",
                                      "Lower210601000000-00.ini", "Lower210601000000-00.jpg"})
            WriteTextFile(dir + "/" + companion, "[Main]\r\nMode=1\r\n");
        WriteSeriesNames(dir, {SeriesInfo("Setup", ParseSeriesDate("210524")),
                               SeriesInfo("Progress", ParseSeriesDate("210601"))});
        TPatientINI ini(dir);
        ini.ID = "P-1";
        ini.Save();
        PackFolder(dir, temp.Path(name));
        return temp.Path(name);
    };
    const std::string mixed = pack("mixed.vld", true);
    const std::string partial = pack("partial.vld", false);
    WritePly(Sphere(0, 0, 7), caller.target + "/Upper210601000000-00.ply");
    WritePly(Sphere(0, 0, 9), caller.target + "/Lower210601000000-00.ply");
    WriteSeriesNames(caller.target, {SeriesInfo("Progress", ParseSeriesDate("210601"))});
    const auto before = FolderSnapshot(caller.target);

    ImportFiles({mixed, partial}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    const std::string why = "The series Progress (6/1/2021) was not imported because its model files "
                            "\"Upper210601000000-00.ply\" and \"Lower210601000000-00.ply\" are missing from the "
                            "archive.";
    EXPECT_EQ(Join(dialogs->log), "series mixed.vld shown | series partial.vld shown | result mixed.vld: " + why +
                                      "  The other chosen series were imported. (failed) | partial.vld: " + why +
                                      " (failed)");
    // Only the archive with a whole series asked for a target; the patient
    // was changed, so the program reloads it.
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir] | info [dir] | done");

    auto after = FolderSnapshot(caller.target);
    for (const char* name : {"Upper210601000000-00.ply", "Lower210601000000-00.ply"})
        EXPECT_EQ(after.at(name), before.at(name)) << name;
    for (const char* name : {"Upper210601000000-00.ini", "Upper210601000000-Tx.ini", "Lower210601000000-00.ini",
                             "Lower210601000000-00.jpg"})
        EXPECT_EQ(after.count(name), 0u) << name;
    EXPECT_EQ(after.count("Upper210524000000-00.ply"), 1u);
    EXPECT_EQ(after.count("Lower210524000000-00.ply"), 1u);
    const SeriesInfoSet series = GetPatientDirectorySeries(caller.target);
    ASSERT_EQ(series.size(), 2u);
    EXPECT_EQ(series.begin()->Name, "Setup");
    EXPECT_EQ(series.rbegin()->Name, "Progress");
}

// The patient 000777's own archive, made by the export and changed by hand
// with 7za: every file of one arch of a day left out, or only its meshes
// (its texture and settings stay). A series that lacks an arch the
// patient's series of that day has is left out with the model named, and
// the patient's series stays byte for byte; on a day the patient has not,
// the other arch comes in alone. The rest of the archive comes in, and only
// an archive whose every series came in says "Successful.".
TEST_F(ImportFilesTest, AnArchiveThatLacksAnArchNeverTakesThePatients)
{
    const platform::TDateTime has = ParseSeriesDate("210524");
    const platform::TDateTime hasNot = ParseSeriesDate("210601");
    // Both days with both arches, plain or each with a texture and settings.
    const auto export000777 = [&](const std::string& name, bool textured) {
        const std::string dir = temp.Folder("src-" + name);
        for (const char* day : {"210524", "210601"}) {
            for (const char* kind : {"Upper", "Lower"}) {
                const std::string model = dir + "/" + kind + day + "000000-00";
                exportfixture::WriteModel(model + ".ply", textured ? kind + std::string(day) + "000000-00.jpg" : "");
                if (textured) {
                    exportfixture::WriteJpeg(model + ".jpg");
                    WriteTextFile(model + ".ini", "[Main]\r\nMode=1\r\n");
                }
            }
        }
        WriteSeriesNames(dir, {SeriesInfo("Final", has), SeriesInfo("Progress", hasNot)});
        TPatientINI ini(dir);
        ini.ID = "000777";
        ini.Save();
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(dir, {has, hasNot}, ExportCategorySet(), temp.Path(name), &skip, false, nullptr, 0.0,
                               nullptr);
        return dir;
    };
    const std::string textured = export000777("textured.vld", true);
    const std::string plain = export000777("plain.vld", false);

    const struct {
        const char* kind;
        bool textured;
        bool meshesOnly;  // 7za d "<kind><day>*.ply" instead of "<kind><day>*"
        bool patientHasDay;
    } cases[] = {
        {"Upper", true, false, true},  {"Upper", true, false, false}, {"Upper", true, true, true},
        {"Upper", true, true, false},  {"Upper", false, false, true}, {"Upper", false, false, false},
        {"Lower", true, false, true},  {"Lower", true, false, false}, {"Lower", true, true, true},
        {"Lower", true, true, false},  {"Lower", false, false, true}, {"Lower", false, false, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string source = c.textured ? textured : plain;
        const std::string day = c.patientHasDay ? "210524" : "210601";
        const std::string deleted = c.kind + day + (c.meshesOnly ? "*.ply" : "*");
        SCOPED_TRACE(deleted + (c.textured ? " of the textured archive" : " of the plain archive"));
        const std::string archive = temp.Path("000777-" + std::to_string(++n) + ".vld");
        WriteWholeFile(archive, ReadWholeFile(temp.Path(c.textured ? "textured.vld" : "plain.vld")));
        ASSERT_TRUE(exportfixture::DeleteFromArchive(archive, {deleted}));

        // The patient has the series of 24 May as the source has it.
        caller.target = caller.patient = temp.Folder("000777-" + std::to_string(n));
        for (const auto& [name, digest] : FolderSnapshot(source))
            if (name.find("210524") != std::string::npos || name == "File.INI")
                WriteWholeFile(caller.target + "/" + name, ReadWholeFile(source + "/" + name));
        WriteSeriesNames(caller.target, {SeriesInfo("Final", has)});
        auto expected = FolderSnapshot(caller.target);
        const std::string other = std::string(c.kind) == "Upper" ? "Lower" : "Upper";
        // What of the series of 1 June comes in: all of it, the other arch alone, or nothing.
        for (const auto& [name, digest] : FolderSnapshot(source))
            if (name.find("210601") != std::string::npos &&
                (c.patientHasDay || (!c.meshesOnly && name.rfind(other, 0) == 0)))
                expected[name] = digest;

        dialogs->log.clear();
        ImportFiles({archive}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
        const std::string leftOut = std::string(" was not imported because its model file \"") + c.kind + day +
                                    "000000-00.ply\" is missing from the archive.  The other chosen series were "
                                    "imported. (failed)";
        const std::string row = c.patientHasDay ? "The series Final (5/24/2021)" + leftOut
                                : c.meshesOnly  ? "The series Progress (6/1/2021)" + leftOut
                                                : std::string("Successful. (ok)");
        ASSERT_FALSE(dialogs->log.empty());
        EXPECT_EQ(dialogs->log.back(), "result " + platform::FileNameOf(archive) + ": " + row);
        auto after = FolderSnapshot(caller.target);
        for (auto* files : {&expected, &after}) {
            files->erase("File.INI");
            files->erase("ModelSeriesInfo.ini");
        }
        EXPECT_EQ(after, expected);
        EXPECT_EQ(GetSeriesInfo(caller.target, has).Name, "Final");
        EXPECT_EQ(GetPatientDirectorySeries(caller.target).size(), c.patientHasDay || !c.meshesOnly ? 2u : 1u);
    }
}

// An archive brings the series names it holds and no others: one without
// "ModelSeriesInfo.ini" (made by another tool, or cut down by hand with
// 7za) or without a name for the day keeps the patient's name; a name it
// holds, an empty one included, replaces it; a series named nowhere gets
// no name.
TEST_F(ImportFilesTest, AnArchiveBringsOnlyTheSeriesNamesItHolds)
{
    const platform::TDateTime day = ParseSeriesDate("210524");
    const struct {
        const char* name;
        const char* archiveNames; // the archive's "ModelSeriesInfo.ini"; nullptr for none
        const char* patientName;  // the patient's name of the day; nullptr when the patient lacks that series
        const char* kept;
    } cases[] = {
        {"none-own.vld", nullptr, "Own", "Own"},
        {"none-unnamed.vld", nullptr, "", ""},
        {"none-new.vld", nullptr, nullptr, ""},
        {"other-day.vld", "[SeriesNames]\r\n210601=Later\r\n", "Own", "Own"},
        {"named.vld", "[SeriesNames]\r\n210524=Setup\r\n", "Own", "Setup"},
        {"named-new.vld", "[SeriesNames]\r\n210524=Setup\r\n", nullptr, "Setup"},
        {"emptied.vld", "[SeriesNames]\r\n210524=\r\n", "Own", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string archive = MakeArchive(c.name);
        ASSERT_TRUE(exportfixture::DeleteFromArchive(archive, {SeriesInfoFileName}));
        if (c.archiveNames) {
            const std::string stage = temp.Folder(std::string("names-") + c.name);
            WriteTextFile(stage + "/" + SeriesInfoFileName, c.archiveNames);
            CreateArchive({stage + "/" + SeriesInfoFileName}, archive, ArchiveFormat7z, nullptr, true);
        }
        caller.target = temp.Folder(std::string("patient-") + c.name);
        if (c.patientName) {
            exportfixture::WriteModel(caller.target + "/Upper210524000000-00.ply");
            exportfixture::WriteModel(caller.target + "/Lower210524000000-00.ply");
        }
        exportfixture::WriteModel(caller.target + "/Upper200615000000-00.ply");
        WriteSeriesNames(caller.target, {SeriesInfo(c.patientName ? c.patientName : "", day),
                                         SeriesInfo("Other", ParseSeriesDate("200615"))});
        dialogs->log.clear();
        ImportFiles({archive}, false, PatientInfo, TargetDirectory, ImportDone, &caller);
        EXPECT_EQ(dialogs->log.back(), std::string("result ") + c.name + ": Successful. (ok)");
        const SeriesInfoSet series = GetPatientDirectorySeries(caller.target);
        ASSERT_EQ(series.size(), 2u);
        EXPECT_EQ(series.begin()->Name, "Other");
        EXPECT_EQ(series.rbegin()->Name, c.kept);
    }
}

// A date that is no date in an archive's "File.INI" fails that archive with
// its name, the key and the value; the archives after it are imported.
TEST_F(ImportFilesTest, ABadDateNamesTheArchiveAndTheKey)
{
    const struct {
        const char* name;
        const char* key;
        const char* value;
    } cases[] = {
        {"a-birth.vld", "Birth Date", "31/31/2010"},
        {"b-visit.vld", "Initial Visit Date", "yesterday"},
    };
    std::set<std::string> archives;
    std::string rows;
    for (const auto& c : cases) {
        const std::string archive = MakeArchive(c.name);
        const std::string stage = temp.Folder(std::string("ini-") + c.name);
        WriteTextFile(stage + "/File.INI", std::string("[SectionPatientInfo]\r\nID No.=P-1\r\n") + c.key + "=" +
                                               c.value + "\r\n");
        // In place of the archive's own "File.INI", as a hand-edit leaves it.
        CreateArchive({stage + "/File.INI"}, archive, ArchiveFormat7z, nullptr, true);
        archives.insert(archive);
        rows += std::string(c.name) + ": The patient archive \"" + c.name + "\" cannot be used because its " +
                "\"File.INI\" holds \"" + c.value + "\" as the \"" + c.key +
                "\", which is not a valid date (month/day/year). (failed) | ";
    }
    archives.insert(MakeArchive("c-good.vld"));
    ImportFiles(archives, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    EXPECT_EQ(dialogs->log.back(), "result " + rows + "c-good.vld: Successful. (ok)");
    EXPECT_EQ(GetPatientDirectorySeries(caller.target).size(), 1u);
}

// Where archives go to the folders their IDs name (vld, the Tools window), an
// archive whose ID cannot name one is refused with its own reason before any
// dialog of it opens: no series dialog, no integrity question (its models
// would fail the tests), and the program is not asked for a folder. With the
// file name as the ID, carried from an earlier dialog, the file name is judged.
TEST_F(ImportFilesTest, AnArchiveRefusedForItsIdIsRefusedBeforeAnyDialogOfItOpens)
{
    const std::string data = temp.Folder("data");
    WriteTextFile(data + "/CXDB.sqlite", "the database");
    const struct {
        std::string archive;
        std::string id;
        std::string row;
    } cases[] = {
        {"a-blank.vld", " \xC2\xA0", "The archive names no patient ID."},
        {"b-deleted.vld", "\xC2\xA0" "Deleted Patients" "\xC2\xA0",
         "The patient ID \"Deleted Patients\" cannot name a patient folder: the data path keeps the folders of "
         "deleted patients under that name."},
        {"c-auto.vld", "AUTO NUMBER",
         "The patient ID \"AUTO NUMBER\" cannot name a patient folder: vld gives that name to a new patient whose ID "
         "is still to come."},
        {"d-up.vld", "..", "The patient ID \"..\" cannot name a patient folder: \"..\" names the folder above the "
                           "data path."},
        {"e-database.vld", "cxdb.sqlite",
         "The patient ID \"cxdb.sqlite\" cannot name a patient folder: the patient database is kept in a file of "
         "that name."},
    };
    std::set<std::string> archives;
    std::string rows;
    for (const auto& c : cases) {
        archives.insert(MakeArchive(c.archive, true, true, c.id));
        rows += c.archive + ": " + c.row + "  The patient was not imported. (failed) | ";
    }
    archives.insert(MakeArchive("f-good.vld"));
    {
        const ArchivesGoToTheirPatientFolders rule(data);
        ImportFiles(archives, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    }
    EXPECT_EQ(Join(dialogs->log), "series f-good.vld shown | result " + rows + "f-good.vld: Successful. (ok)");
    EXPECT_EQ(Join(caller.log), "info [dir] | target [dir] | done");
    EXPECT_TRUE(boxes->boxes.empty());

    // The file name as the ID, chosen in the first dialog for all that follow.
    dialogs->log.clear();
    caller.log.clear();
    dialogs->answers.push_back({true, true, true});
    const std::set<std::string> named = {MakeArchive("A-P1.vld"), MakeArchive("Auto Number.vld", false, false, "P2")};
    {
        const ArchivesGoToTheirPatientFolders rule(data);
        ImportFiles(named, false, PatientInfo, TargetDirectory, ImportDone, &caller);
    }
    EXPECT_EQ(Join(dialogs->log),
              "series A-P1.vld shown | result A-P1.vld: Successful. (ok) | Auto Number.vld: The patient ID \"Auto "
              "Number\" cannot name a patient folder: vld gives that name to a new patient whose ID is still to come.  "
              "The patient was not imported. (failed)");

    // Into the open patient the ID names no folder: nothing is refused for it.
    dialogs->log.clear();
    caller.log.clear();
    dialogs->integrityAnswers = {ArchiveIntegrityAnswer::Ignore};
    ImportFiles({MakeArchive("g-blank.vld", true, false, " ")}, false, PatientInfo, TargetDirectory, ImportDone,
                &caller);
    EXPECT_EQ(Join(dialogs->log),
              "series g-blank.vld shown | integrity Lower210524000000-00.ply | result g-blank.vld: Successful. (ok)");
}
