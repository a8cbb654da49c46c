// The patient window exporting and importing patient archives as a person
// does it: clicks on the toolbar, the file dialogs answered, the series
// dialog and the import results clicked through; on a SQLite database folder
// and on the private PostgreSQL server.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <map>
#include <sys/stat.h>

#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include "common/vtkPLYWriterD.h"

#include "StoreFixture.h"
#include "WindowTestSetup.h"
#include "general/tests/TestEnvironment.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportSeriesDialog.h"
#include "modelimport/InstallImportDialogs.h"
#include "modelimport/MeshIntegrityErrorDialog.h"
#include "modelimport/tests/ModalScript.h"
#include "patientinfo/Main1.h"
#include "patientinfo/PatientListModel.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/tests/ExportFixtures.h"
#include "platform/FileDialog.h"
#include "platform/FileNames.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/TestHome.h"
#include "platform/tests/RealTestData.h"

namespace {

// A lower arch with two open borders: it fails the integrity test for voids,
// as a model does that was accepted with "Ignore" at its first import.
void WriteLeakyModel(const std::string& path)
{
    WriteWholeFile(path, "ply\nformat ascii 1.0\nelement vertex 6\nproperty float x\nproperty float y\n"
                         "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n"
                         "0 0 0\n10 0 0\n0 10 0\n50 50 50\n60 50 50\n50 60 50\n3 0 1 2\n3 3 4 5\n");
}

// What the person saw of one import.
struct ImportSeen {
    std::vector<std::string> rows;       // "archive name: result"
    std::string summary;                 // the line under the list
    std::vector<std::string> mismatches; // the new patient's line of each "Different Patient Information"
    std::vector<std::string> questions;  // the text of each integrity question
};

// How the person answers the integrity question.
enum class IntegrityReply { Enter, Esc, CloseBox, Ignore };

// A binary STL scan written as a model file of the store.
void WriteScanAsModel(const std::string& stl, const std::string& ply)
{
    auto reader = vtkSmartPointer<vtkSTLReader>::New();
    reader->SetFileName(stl.c_str());
    reader->Update();
    auto writer = vtkSmartPointer<vtkPLYWriterD>::New();
    writer->SetFileName(ply.c_str());
    writer->SetInputData(reader->GetOutput());
    writer->SetFileTypeToBinary();
    ASSERT_EQ(writer->Write(), 1) << ply;
}

// How a test archive is made.
struct ArchiveOptions {
    bool leakyLowerModel = false;
    bool identifying = false; // the names of Jane Smith, no birth date
};

class ArchiveImportWindow : public ::testing::TestWithParam<platform::DatabaseEngine> {
protected:
    void SetUp() override
    {
        windowtest::PrepareApplication();
        InstallImportDialogs();
        std::string database = home_.Root() + "/db/";
        if (GetParam() == platform::DatabaseEngine::PostgreSQL) {
            REQUIRE_POSTGRES_SERVER();
            database = PostgresServer::Shared().NewDatabase();
        }
        dataPath_ = windowtest::WriteSettings(home_.Root(), database);
        previousFileDialogs_ = platform::SetFileDialogPresenter(fileDialogs_);
    }
    void TearDown() override
    {
        delete window_;
        SetImportDialogs(nullptr);
        platform::SetFileDialogPresenter(previousFileDialogs_);
    }

    TAppCX& Window()
    {
        if (!window_)
            window_ = windowtest::NewShownWindow();
        return *window_;
    }
    PatientDatabase& Store() { return *Window().Store(); }

    // Patient 0003 as a record with a birth date and an address, and its folder with two series.
    void AddPatient0003()
    {
        PatientRecord r;
        Store().LoadRecord(Store().AppendPlaceholder(), r);
        for (const auto& [column, value] : std::vector<std::pair<const char*, const char*>>{
                 {"ID", "0003"}, {"FName", "Ann"}, {"LName", "Lee"}, {"PName", "Annie"}, {"MName", "Q"},
                 {"BDate", "1999-12-31"}, {"City", "Leeds"}})
            r.Set(column, value);
        AutoIdSettings off;
        off.Enabled = false;
        Store().SavePatient(r, off);
        ::mkdir((dataPath_ + "0003").c_str(), 0777);
        exportfixture::MakePatient(dataPath_ + "0003");
        TPatientINI ini(dataPath_ + "0003"); // as the patient program wrote it when it started the 3D program
        FillPatientIni(r, ini);
        ini.Save();
        Window().RefreshPatientLookup(nullptr);
        Window().SetCurrentListRow(0);
    }

    // The toolbar's Export with the export's default choices, into archive.
    void Export(const std::string& archive)
    {
        fileDialogs_->Confirm({archive});
        QTest::mouseClick(Window().TBExport, Qt::LeftButton);
    }

    // The toolbar's Import of the chosen archives: every series dialog
    // answered with Import, a mismatch with Continue Import, the results read
    // and closed.
    ImportSeen Import(const std::vector<std::string>& archives)
    {
        ImportSeen seen;
        fileDialogs_->Confirm(archives);
        ModalScript user([this, &seen](QWidget* modal) -> ModalScript::Action {
            if (auto* series = qobject_cast<TImportSeriesDialog*>(modal))
                return [series] { QTest::mouseClick(series->ImportButton, Qt::LeftButton); };
            if (auto* mismatch = qobject_cast<TPatientMismatchDialog*>(modal))
                return [mismatch, &seen] {
                    seen.mismatches.push_back(mismatch->SourcePatientLabel->text().toStdString());
                    QTest::mouseClick(mismatch->ContinueButton, Qt::LeftButton);
                };
            if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal)) {
                // A picture of the screen, once the question has been painted.
                if (const char* path = std::getenv("VLD_IMPORT_SCREENSHOT")) {
                    if (++questionPolls_ < 25)
                        return nullptr;
                    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
                }
                questionPolls_ = 0;
                return [this, question, &seen] {
                    seen.questions.push_back(question->ErrorLabel->text().toStdString());
                    switch (integrityReply_) {
                    case IntegrityReply::Enter:
                        QTest::keyClick(question, Qt::Key_Return);
                        break;
                    case IntegrityReply::Esc:
                        QTest::keyClick(question, Qt::Key_Escape);
                        break;
                    case IntegrityReply::CloseBox:
                        question->close();
                        break;
                    case IntegrityReply::Ignore:
                        QTest::mouseClick(question->Cancel, Qt::LeftButton);
                        break;
                    }
                };
            }
            if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
                return [report, &seen] {
                    for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i) {
                        const QTreeWidgetItem* row = report->ErrorListView->topLevelItem(i);
                        seen.rows.push_back(platform::FileNameOf(row->text(0).toStdString()) + ": " +
                                            row->text(1).toStdString());
                    }
                    for (const QLabel* label : {report->SuccessfulLabel, report->WarningLabel})
                        if (label->isVisible())
                            seen.summary += label->text().toStdString();
                    QTest::mouseClick(report->CloseButton, Qt::LeftButton);
                };
            return nullptr;
        });
        QTest::mouseClick(Window().TBImport, Qt::LeftButton);
        return seen;
    }

    // An archive made by the store's export of a patient with this ID; by
    // default without identifying data, as the export's own choices make it.
    std::string MakeArchive(const std::string& name, const std::string& id, ArchiveOptions options = {})
    {
        const std::string patient = home_.Root() + "/source-" + name;
        ::mkdir(patient.c_str(), 0777);
        exportfixture::MakePatient(patient);
        if (options.leakyLowerModel)
            WriteLeakyModel(patient + "/Lower210525000000-00.ply");
        TPatientINI ini(patient);
        ini.ID = id;
        ini.BirthDate = 0;
        ini.Save();
        const std::string archive = home_.Root() + "/" + name;
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(patient, {exportfixture::FirstDay(), exportfixture::SecondDay()},
                               options.identifying ? ExportCategorySet{0} : ExportCategorySet(), archive, &skip, false,
                               nullptr, 0.0, nullptr);
        return archive;
    }

    std::vector<std::string> Boxes() const { return windowtest::BoxTexts(boxes_); }
    std::vector<std::string> IdsInDatabase()
    {
        std::vector<std::string> ids;
        for (const auto& row : Store().Db().Query("SELECT ID FROM Patient ORDER BY ID").Rows)
            ids.push_back(row[0].AsString());
        return ids;
    }
    // What a person reads of patient 0003 in the database and in its "File.INI".
    std::string Patient0003()
    {
        PatientRecord r;
        Store().LoadRecord(Store().FindPatientKeyByID("0003"), r);
        const TPatientINI ini(dataPath_ + "0003");
        return r.Text("FName") + " " + r.Text("MName") + " " + r.Text("LName") + " (" + r.Text("PName") + "), " +
               DateToIsoText(r.Date("BDate")) + ", " + r.Text("City") + " | " + ini.FirstName + " " + ini.MiddleName + " " +
               ini.LastName + " (" + ini.PreferredName + "), " + platform::FormatDate(ini.BirthDate, "yyyy-mm-dd") +
               ", " + ini.City;
    }

    TestHome home_{TestHome::Folders::Settings};
    testenv::PresenterScope boxes_;
    std::shared_ptr<platform::ScriptedFileDialogPresenter> fileDialogs_ =
        std::make_shared<platform::ScriptedFileDialogPresenter>();
    std::shared_ptr<platform::FileDialogPresenter> previousFileDialogs_;
    std::string dataPath_;
    TAppCX* window_ = nullptr;
    IntegrityReply integrityReply_ = IntegrityReply::Enter;
    int questionPolls_ = 0;
};

const char* const Kept0003 = "Ann Q Lee (Annie), 1999-12-31, Leeds | Ann Q Lee (Annie), 1999-12-31, Leeds";

} // namespace

TEST_P(ArchiveImportWindow, ItsOwnExportImportedAgainKeepsThePatientsRecord)
{
    AddPatient0003();
    ASSERT_EQ(Patient0003(), Kept0003);
    const std::string archive = home_.Root() + "/0003.vld";
    Export(archive);
    ASSERT_EQ(Boxes(), std::vector<std::string>{"The export is complete."});

    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    const ImportSeen seen = Import({archive});
    // Nothing the archive holds differs from the patient: the only questions
    // are those about the series that the archive replaces.
    EXPECT_EQ(seen.mismatches, std::vector<std::string>{});
    EXPECT_EQ(Boxes(), (std::vector<std::string>{
                           "The export is complete.",
                           "The series Final (5/24/2021) already exists.\r\nDo you want to replace it?",
                           "The series 5/25/2021 already exists.\r\nDo you want to replace it?"}));
    EXPECT_EQ(seen.rows, std::vector<std::string>{"0003.vld: Successful."});
    EXPECT_EQ(seen.summary, "All patients were successfully imported.");
    EXPECT_EQ(Patient0003(), Kept0003);
    const PatientListModel& list = *Window().ListModel();
    ASSERT_EQ(list.rowCount(), 1);
    EXPECT_EQ(list.Value(0, "LName").AsString() + ", " + list.Value(0, "FName").AsString(), "Lee, Ann");

    // An archive of the ID that holds other names asks first, and shows no
    // birth date where the archive holds none.
    ArchiveOptions named;
    named.identifying = true;
    const ImportSeen asked = Import({MakeArchive("other.vld", "0003", named)});
    ASSERT_EQ(asked.mismatches.size(), 1u);
    EXPECT_EQ(asked.mismatches[0], "New patient information: #0003; Jane Smith; birth date ");
}

// Its own export with the upper and lower models of one series left out (by
// 7za): that series stays as the patient has it, the other comes in, and
// the result says which series was left out and why, never "Successful.".
TEST_P(ArchiveImportWindow, ASeriesWhoseModelsAreMissingKeepsThePatientsOwn)
{
    AddPatient0003();
    const std::string archive = home_.Root() + "/0003.vld";
    Export(archive);
    QProcess archiver;
    archiver.start("7za", {"d", QString::fromStdString(archive), "Upper210524000000-96.ply",
                           "Lower210524000000-00.ply"});
    ASSERT_TRUE(archiver.waitForFinished(60000));
    ASSERT_EQ(archiver.exitCode(), 0);
    const std::string folder = dataPath_ + "0003/";
    std::map<std::string, std::string> firstSeries;
    for (const std::string& name : FolderEntryNames(folder))
        if (name.find("210524") != std::string::npos)
            firstSeries[name] = ReadWholeFile(folder + name);

    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    const ImportSeen seen = Import({archive});
    EXPECT_EQ(seen.rows, std::vector<std::string>{
                             "0003.vld: The series Final (5/24/2021) was not imported because its model files "
                             "\"Upper210524000000-96.ply\" and \"Lower210524000000-00.ply\" are missing from the "
                             "archive.  The other chosen series were imported."});
    EXPECT_EQ(seen.summary, "WARNING:  Some files could not be imported.  Review the list above.");
    for (const auto& [name, bytes] : firstSeries)
        EXPECT_TRUE(ReadWholeFile(folder + name) == bytes) << name;
    EXPECT_TRUE(platform::IsRegularFile(folder + "Lower210525000000-00.ply"));
    EXPECT_EQ(Patient0003(), Kept0003);
}

TEST_P(ArchiveImportWindow, AModelThatFailsTheTestsNamesItsFileAndChangesNothing)
{
    AddPatient0003();
    // Accepted with "Ignore" when it was first imported; the export does not test.
    WriteLeakyModel(dataPath_ + "0003/Lower210525000000-00.ply");
    const std::string archive = home_.Root() + "/0003.vld";
    Export(archive);
    const std::vector<std::string> before = FolderEntryNames(dataPath_ + "0003");
    const std::string iniBefore = ReadWholeFile(dataPath_ + "0003/File.INI");

    const ImportSeen seen = Import({archive});
    ASSERT_EQ(seen.rows.size(), 1u);
    EXPECT_EQ(seen.rows[0].rfind("0003.vld: Lower210525000000-00.ply did not pass the integrity test.  The lower "
                                 "model has been tested to see if it is watertight.",
                                 0),
              0u)
        << seen.rows[0];
    // Asked once, and answered Abort with Enter.
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.questions[0].rfind("Lower210525000000-00.ply did not pass the integrity test.", 0), 0u);
    EXPECT_NE(seen.rows[0].find("The lower model contains voids."), std::string::npos);
    EXPECT_EQ(FolderEntryNames(dataPath_ + "0003"), before);
    EXPECT_EQ(ReadWholeFile(dataPath_ + "0003/File.INI"), iniBefore);
    EXPECT_EQ(Patient0003(), Kept0003);
}

TEST_P(ArchiveImportWindow, AFailedArchiveLeavesNothingHalfMadeAndBlocksNoLaterImport)
{
    Window();
    ArchiveOptions leaky;
    leaky.leakyLowerModel = true;
    const std::string bad = MakeArchive("a-bad.vld", "2001", leaky);
    const std::string escaping = MakeArchive("b-escaping.vld", "../x");
    const std::string good = MakeArchive("c-good.vld", "2003");
    const ImportSeen seen = Import({bad, escaping, good});
    ASSERT_EQ(seen.rows.size(), 3u);
    EXPECT_EQ(seen.rows[0].rfind("a-bad.vld: Lower210525000000-00.ply did not pass the integrity test.", 0), 0u)
        << seen.rows[0];
    // Refused by the patient program, with its reason: nobody cancelled anything.
    EXPECT_EQ(seen.rows[1], "b-escaping.vld: The patient ID \"../x\" cannot name a patient folder: a folder name "
                            "cannot hold \"/\".  The patient was not imported.");
    EXPECT_EQ(seen.rows[2], "c-good.vld: Successful.");
    EXPECT_EQ(IdsInDatabase(), std::vector<std::string>{"2003"});
    EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{"2003"});
    EXPECT_FALSE(platform::IsFolder(home_.Root() + "/x"));
    EXPECT_EQ(Boxes(), std::vector<std::string>{});

    // The anonymised patient 2003 has no names; the next import goes ahead all the same.
    const ImportSeen next = Import({MakeArchive("d-good.vld", "2004")});
    EXPECT_EQ(next.rows, std::vector<std::string>{"d-good.vld: Successful."});
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
    EXPECT_EQ(IdsInDatabase(), (std::vector<std::string>{"2003", "2004"}));
    EXPECT_TRUE(platform::IsRegularFile(dataPath_ + "2004/Lower210525000000-00.ply"));
}

// A practice's own backup of real scans comes back: the scans overlap
// (neighbouring teeth), the import asks once per archive, and only "Ignore"
// brings the patient in; Enter, Esc and the close box leave nothing made.
TEST_P(ArchiveImportWindow, AnArchiveOfRealScansComesBackOnlyWhenThePersonIgnoresTheirOverlaps)
{
    const std::string real = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/";
    if (const std::string missing = realdata::Missing({"sjtu-dental/case45_upper.stl", "sjtu-dental/case60_lower.stl"});
        !missing.empty())
        GTEST_SKIP() << missing;
    const std::string source = home_.Root() + "/real-source";
    ::mkdir(source.c_str(), 0777);
    WriteScanAsModel(real + "case45_upper.stl", source + "/Upper261213000000-00.ply");
    WriteScanAsModel(real + "case60_lower.stl", source + "/Lower261213000000-00.ply");
    WriteSeriesNames(source, {SeriesInfo("Scans", ParseSeriesDate("261213"))});
    TPatientINI ini(source);
    ini.ID = "2610";
    ini.Save();
    const std::string archive = home_.Root() + "/real.vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(source, {ParseSeriesDate("261213")}, ExportCategorySet(), archive, &skip, false, nullptr,
                           0.0, nullptr);
    Window();

    for (IntegrityReply reply : {IntegrityReply::Enter, IntegrityReply::Esc, IntegrityReply::CloseBox}) {
        SCOPED_TRACE(static_cast<int>(reply));
        integrityReply_ = reply;
        const ImportSeen seen = Import({archive});
        ASSERT_EQ(seen.questions.size(), 1u);
        EXPECT_EQ(seen.questions[0].rfind("Upper261213000000-00.ply did not pass the integrity test.", 0), 0u)
            << seen.questions[0];
        EXPECT_NE(seen.questions[0].find("self-intersecting"), std::string::npos);
        EXPECT_NE(seen.questions[0].find("You may Abort or Ignore and import as-is"), std::string::npos);
        ASSERT_EQ(seen.rows.size(), 1u);
        if (reply == IntegrityReply::CloseBox)
            EXPECT_EQ(seen.rows[0], "real.vld: The operation was canceled by the user.");
        else
            EXPECT_EQ(seen.rows[0].rfind("real.vld: Upper261213000000-00.ply did not pass the integrity test.", 0), 0u)
                << seen.rows[0];
        EXPECT_EQ(IdsInDatabase(), std::vector<std::string>{});
        EXPECT_EQ(FolderEntryNames(dataPath_), std::vector<std::string>{});
    }

    integrityReply_ = IntegrityReply::Ignore;
    const ImportSeen seen = Import({archive});
    EXPECT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.rows, std::vector<std::string>{"real.vld: Successful."});
    EXPECT_EQ(IdsInDatabase(), std::vector<std::string>{"2610"});
    for (const char* model : {"/Upper261213000000-00.ply", "/Lower261213000000-00.ply"})
        EXPECT_EQ(ReadWholeFile(dataPath_ + "2610" + model), ReadWholeFile(source + model)) << model;
    EXPECT_EQ(Boxes(), std::vector<std::string>{});
}

// The data path holds the folder 888888 of a whole patient (its "File.INI"
// names Sample Patient, born 6/15/2010, a series of its own and one of the
// archive's day) that no record of this database names. An anonymised
// archive of that ID takes the folder only when the person says so, asked
// before anything about the folder's series: No, the default, is the
// person's cancel and leaves the folder and the database as they were; Yes
// records the patient with what the folder's "File.INI" holds where the
// archive holds nothing, asks about the series of the same day, and brings
// the archive's series beside the folder's own.
TEST_P(ArchiveImportWindow, AnArchiveTakesAFolderNoRecordNamesOnlyWhenThePersonSaysSo)
{
    Window();
    const std::string folder = dataPath_ + "888888";
    ::mkdir(folder.c_str(), 0777);
    exportfixture::WriteModel(folder + "/Upper200615000000-00.ply");
    exportfixture::WriteModel(folder + "/Lower200615000000-00.ply");
    exportfixture::WriteModel(folder + "/Upper210524000000-00.ply");
    exportfixture::WriteModel(folder + "/Lower210524000000-00.ply");
    WriteSeriesNames(folder,
                     {SeriesInfo("Own", ParseSeriesDate("200615")), SeriesInfo("Old", exportfixture::FirstDay())});
    {
        TPatientINI ini(folder);
        ini.ID = "888888";
        ini.FirstName = "Sample";
        ini.LastName = "Patient";
        ini.BirthDate = platform::EncodeDate(2010, 6, 15);
        ini.Gender = 1;
        ini.City = "Leeds";
        ini.Save();
    }
    std::map<std::string, std::string> before;
    for (const std::string& name : FolderEntryNames(folder))
        before[name] = ReadWholeFile(folder + "/" + name);
    const std::string archive = MakeArchive("888888.vld", "888888");
    const std::string question =
        "The folder " + folder + " is already in the data path.  Its \"File.INI\" names the patient Sample Patient "
        "(888888).  No patient of this database has the ID 888888.  Do you want to import the patient 888888 of the "
        "archive all the same?  The patient then takes that folder and what it holds.";

    boxes_.presenter->answer = platform::MessageBoxResult::No;
    const ImportSeen refused = Import({archive});
    EXPECT_EQ(Boxes(), std::vector<std::string>{question});
    ASSERT_EQ(boxes_.presenter->boxes.size(), 1u);
    EXPECT_EQ(boxes_.presenter->boxes[0].defaultButton, platform::MessageBoxDefaultButton::Second);
    EXPECT_EQ(refused.rows, std::vector<std::string>{"888888.vld: The operation was canceled by the user."});
    EXPECT_EQ(refused.summary.find("WARNING"), std::string::npos) << refused.summary;
    std::map<std::string, std::string> after;
    for (const std::string& name : FolderEntryNames(folder))
        after[name] = ReadWholeFile(folder + "/" + name);
    EXPECT_TRUE(after == before);
    EXPECT_EQ(IdsInDatabase(), std::vector<std::string>{});

    boxes_.presenter->answer = platform::MessageBoxResult::Yes;
    const ImportSeen taken = Import({archive});
    // The folder's own series of that day, "Old", takes the archive's name.
    const std::string replace = "The series " + FormatSeriesInfo(SeriesInfo("Old", exportfixture::FirstDay())) +
                                " already exists.\r\nDo you want to replace it with the series Final of the archive?";
    EXPECT_EQ(Boxes(), (std::vector<std::string>{question, question, replace}));
    EXPECT_EQ(taken.rows, std::vector<std::string>{"888888.vld: Successful."});
    PatientRecord r;
    Store().LoadRecord(Store().FindPatientKeyByID("888888"), r);
    EXPECT_EQ(r.Text("FName") + " " + r.Text("LName") + ", " + DateToIsoText(r.Date("BDate")) + ", " +
                  r.Text("Sex") + ", " + r.Text("City"),
              "Sample Patient, 2010-06-15, F, Leeds");
    const TPatientINI ini(folder);
    EXPECT_EQ(ini.FirstName + " " + ini.LastName + ", " + platform::FormatDate(ini.BirthDate, "yyyy-mm-dd") + ", " +
                  std::to_string(ini.Gender) + ", " + ini.City + ", " + ini.ModelNumber,
              "Sample Patient, 2010-06-15, 1, Leeds, M7");
    for (const char* model : {"Upper200615000000-00.ply", "Lower200615000000-00.ply"})
        EXPECT_EQ(ReadWholeFile(folder + "/" + model), before.at(model)) << model;
    EXPECT_TRUE(platform::IsRegularFile(folder + "/Lower210525000000-00.ply"));
    EXPECT_EQ(GetPatientDirectorySeries(folder).size(), 3u);
}

INSTANTIATE_ON_BOTH_ENGINES(ArchiveImportWindow);
