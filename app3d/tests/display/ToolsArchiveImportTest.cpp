// The Tools window's "Import Series..." of a practice's own archive of real
// scans: the scans overlap (neighbouring teeth), the import asks once, and
// "Ignore" brings the patient's series in, as the person answers it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QListWidget>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

#include "platform/tests/EventPump.h"
#include "AppTestSupport.h"
#include "app3d/Tools1.h"
#include "common/vtkPLYWriterD.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportSeriesDialog.h"
#include "modelimport/MeshIntegrityErrorDialog.h"
#include "modelimport/tests/ModalScript.h"
#include "patientstore/ModelNaming.h"
#include "patientstore/PatientExport.h"
#include "patientstore/Patini.h"
#include "patientstore/SeriesInfo.h"
#include "platform/FileNames.h"
#include "platform/tests/OnScreen.h"
#include "platform/tests/TestFiles.h"
#include "platform/tests/RealTestData.h"

namespace {

// Converts a real STL scan into the binary PLY model the patient folder expects. Update() runs the
// read so GetOutput() holds the mesh before the writer takes it. Write() must return 1, and a
// failure message names the PLY path.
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

} // namespace

TEST(ToolsArchiveImportTest, AnArchiveOfRealScansIsImportedWhenThePersonIgnoresTheOverlaps)
{
    // Both the Tools window and the import dialogs need a screen, so the test is skipped rather
    // than failed without one.
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    const std::string real = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/";
    // realdata::Missing returns a text naming any absent real scan. Empty means both scans exist;
    // otherwise that text becomes the skip reason.
    if (const std::string missing = realdata::Missing({"sjtu-dental/case45_upper.stl", "sjtu-dental/case60_lower.stl"});
        !missing.empty())
        GTEST_SKIP() << missing;
    // SampleDataPath gives the test its own data path. PresenterScope records every message box,
    // and the end of the test turns each recorded box into a failure.
    apptest::SampleDataPath data;
    testenv::PresenterScope boxes;

    // The series as the role dialog saved it after "Ignore", exported.
    const std::string source = data.Folder("../real-source");
    // Both model names carry the same date as the series registered below, so the two scans form
    // one series of the exported patient.
    WriteScanAsModel(real + "case45_upper.stl", source + "Upper261213000000-00.ply");
    WriteScanAsModel(real + "case60_lower.stl", source + "Lower261213000000-00.ply");
    WriteSeriesNames(source, {SeriesInfo("Scans", ParseSeriesDate("261213"))});
    // The ID written here is the only source of the folder name: the import is expected to make
    // the folder "2610" from it.
    TPatientINI ini(source);
    ini.ID = "2610";
    ini.Save();
    const std::string archive = data.Path() + "../real.vld";
    // Passed by pointer with MeshCheckSkip, so the export writes the overlapping scans without
    // checking them. The overlap is first met by the import.
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(source, {ParseSeriesDate("261213")}, ExportCategorySet(), archive, &skip, false, nullptr,
                           0.0, nullptr);

    // The real import dialogs are used. dialogs.files scripts the file dialog, which answers the
    // Import click with the archive queued at the Confirm call below.
    apptest::RealImportDialogsScope dialogs;
    TTools tools(nullptr, "000123", 1.0);
    tools.FSkipOwnerCheck = true; // shown without its modal run
    tools.show();
    // Waits up to 180000 ms for the window to be exposed, because the scripted mouse clicks need
    // it on screen.
    ASSERT_TRUE(onscreen::WaitUntil([&] { return tools.windowHandle() && tools.windowHandle()->isExposed(); }, 180000));

    std::vector<std::string> questions;
    std::vector<std::string> rows;
    // Plays the person: for each modal dialog it receives, the lambda picks an action by the
    // dialog's kind, and it returns nullptr for any other kind.
    ModalScript user([&](QWidget* modal) -> ModalScript::Action {
        if (auto* series = qobject_cast<TImportSeriesDialog*>(modal))
            return [series] { QTest::mouseClick(series->ImportButton, Qt::LeftButton); };
        if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal))
            return [question, &questions] {
                questions.push_back(question->ErrorLabel->text().toStdString());
                QTest::mouseClick(question->Cancel, Qt::LeftButton); // "Ignore"
            };
        if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
            return [report, &rows] {
                for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i)
                    rows.push_back(platform::FileNameOf(report->ErrorListView->topLevelItem(i)->text(0).toStdString()) +
                                   ": " + report->ErrorListView->topLevelItem(i)->text(1).toStdString());
                QTest::mouseClick(report->CloseButton, Qt::LeftButton);
            };
        return nullptr;
    });
    // Queued before the click, because the click opens the file dialog at once.
    dialogs.files->Confirm({archive});
    // The checks follow straight after, so the whole chain of series dialog, integrity question
    // and report runs inside this click.
    QTest::mouseClick(tools.ImportButton, Qt::LeftButton);

    // Two models are in the archive, but only one question is asked. rfind(...,0)==0 is a
    // starts-with test, so the label must begin with the upper model's name and may go on after
    // it.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Upper261213000000-00.ply did not pass the integrity test.", 0), 0u) << questions[0];
    // The patient had no folder: the row says that vld does not list it yet.
    EXPECT_EQ(rows, std::vector<std::string>{"real.vld: Successful.  The folder \"2610\" was made for the patient in "
                                             "the data path.  Unless vld already has a patient with the ID 2610, vld "
                                             "does not list this patient until the archive is imported in vld."});
    // Each model in the new folder 2610 must be byte for byte the one that was exported.
    for (const char* model : {"Upper261213000000-00.ply", "Lower261213000000-00.ply"})
        EXPECT_EQ(ReadWholeFile(data.Path() + "2610/" + model), ReadWholeFile(source + model)) << model;
    EXPECT_TRUE(tools.IsPatientChanged());
    // The import reports only through its own dialogs, so any message box is a failure.
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << box.text;
}

// Three archives chosen at once in the Tools window: one names no patient
// ID, one names the data path's "Deleted Patients", one a patient without a
// folder. The first two fail with vld's words before any dialog of them
// opens; the third is still offered, its series dialog answered with Import,
// and imported; "Deleted Patients" is not touched, and the new patient's
// folder joins the ID list.
TEST(ToolsArchiveImportTest, ArchivesThatCannotNameAPatientFolderFailAndTheRestGoOn)
{
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    apptest::SampleDataPath data;
    testenv::PresenterScope boxes;
    // A deleted patient 0007 with an INI file. The checks at the end show that the archive naming
    // "Deleted Patients" left it as it was.
    const std::string deleted = data.Folder("Deleted Patients") + "0007";
    ::mkdir(deleted.c_str(), 0755);
    WriteWholeFile(deleted + "/File.INI", "[SectionPatientInfo]\r\nID No.=0007\r\n");

    // A std::set, so the archives are handed over sorted by path (a-blank, b-deleted, c-new),
    // which is the order of the expected report rows.
    std::set<std::string> archives;
    for (const auto& [name, id] : std::vector<std::pair<std::string, std::string>>{
             {"a-blank", ""}, {"b-deleted", "Deleted Patients"}, {"c-new", "5678"}}) {
        const std::string source = data.Folder("../src-" + name);
        // The sample patient's first series.
        for (const char* model : {"Upper240305000000-00.ply", "Lower240305000000-00.ply"})
            WriteWholeFile(source + model, ReadWholeFile(data.SamplePatient() + model));
        TPatientINI ini(source);
        ini.ID = id;
        ini.FirstName = "Ann";
        ini.Save();
        const std::string archive = data.Path() + "../" + name + ".vld";
        MeshCheckMode skip = MeshCheckSkip;
        ExportPatientDirectory(source, {ParseSeriesDate("240305")}, ExportCategorySet(), archive, &skip, false,
                               nullptr, 0.0, nullptr);
        archives.insert(archive);
    }

    apptest::RealImportDialogsScope dialogs;
    TTools tools(nullptr, "000123", 1.0);
    tools.FSkipOwnerCheck = true; // shown without its modal run
    tools.show();
    // Only pumps events for 100 ms instead of waiting for exposure as the first test does.
    testpump::PumpEventsFor(100);

    std::vector<std::string> offered;
    std::vector<std::string> rows;
    ModalScript user([&](QWidget* modal) -> ModalScript::Action {
        if (auto* series = qobject_cast<TImportSeriesDialog*>(modal))
            return [series, &offered] {
                // Records the patient shown by each series dialog. Only the c-new archive should
                // get this far.
                offered.push_back(series->PatientLabel->text().toStdString());
                QTest::mouseClick(series->ImportButton, Qt::LeftButton);
            };
        if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
            return [report, &rows] {
                for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i)
                    rows.push_back(platform::FileNameOf(report->ErrorListView->topLevelItem(i)->text(0).toStdString()) +
                                   ": " + report->ErrorListView->topLevelItem(i)->text(1).toStdString());
                QTest::mouseClick(report->CloseButton, Qt::LeftButton);
            };
        return nullptr;
    });
    // All three paths are confirmed together, as one multiple choice in the file dialog.
    dialogs.files->Confirm(std::vector<std::string>(archives.begin(), archives.end()));
    QTest::mouseClick(tools.ImportButton, Qt::LeftButton);

    // The archives refused for their IDs are refused before any dialog of them opens.
    EXPECT_EQ(offered.size(), 1u);
    // One row per archive, in the order chosen. The two refused archives fail with vld's own
    // words, and only c-new succeeds.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "a-blank.vld: The archive names no patient ID.  The patient was not imported.",
                        "b-deleted.vld: The patient ID \"Deleted Patients\" cannot name a patient folder: the data "
                        "path keeps the folders of deleted patients under that name.  The patient was not imported.",
                        "c-new.vld: Successful.  The folder \"5678\" was made for the patient in the data path.  "
                        "Unless vld already has a patient with the ID 5678, vld does not list this patient until the "
                        "archive is imported in vld."}));
    // The refused "Deleted Patients" archive wrote nothing: the folder still holds only 0007, and
    // 0007 only its INI.
    EXPECT_EQ(FolderEntryNames(data.Path() + "Deleted Patients"), std::vector<std::string>{"0007"});
    EXPECT_EQ(FolderEntryNames(deleted), std::vector<std::string>{"File.INI"});
    // The new folder 5678 holds exactly the one imported series.
    EXPECT_EQ(GetPatientDirectorySeries(data.Path() + "5678").size(), 1u);
    // The ID list is re-read after the import. It gains 5678 and never lists "Deleted Patients".
    std::vector<std::string> ids;
    for (int i = 0; i < tools.ListBox2->count(); ++i)
        ids.push_back(tools.ListBox2->item(i)->text().toStdString());
    EXPECT_EQ(ids, (std::vector<std::string>{"000123", "5678"}));
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << box.text;
}
