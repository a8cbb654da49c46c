// The Tools window's "Import Series..." of a practice's own archive of real
// scans: the scans overlap (neighbouring teeth), the import asks once, and
// "Ignore" brings the patient's series in, as the person answers it.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QWindow>

#include <vtkSTLReader.h>
#include <vtkSmartPointer.h>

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

namespace {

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
    if (!apptest::HasDisplay())
        GTEST_SKIP() << "needs an X display with OpenGL";
    const std::string real = std::string(VLD_TESTDATA_REAL) + "/sjtu-dental/";
    if (!platform::IsRegularFile(real + "case45_upper.stl") || !platform::IsRegularFile(real + "case60_lower.stl"))
        GTEST_SKIP() << "the real scans are not here";
    apptest::SampleDataPath data;
    testenv::PresenterScope boxes;

    // The series as the role dialog saved it after "Ignore", exported.
    const std::string source = data.Folder("../real-source");
    WriteScanAsModel(real + "case45_upper.stl", source + "Upper261213000000-00.ply");
    WriteScanAsModel(real + "case60_lower.stl", source + "Lower261213000000-00.ply");
    WriteSeriesNames(source, {SeriesInfo("Scans", ParseSeriesDate("261213"))});
    TPatientINI ini(source);
    ini.ID = "2610";
    ini.Save();
    const std::string archive = data.Path() + "../real.vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(source, {ParseSeriesDate("261213")}, ExportCategorySet(), archive, &skip, false, nullptr,
                           0.0, nullptr);

    apptest::RealImportDialogsScope dialogs;
    TTools tools(nullptr, "000123", 1.0);
    tools.FSkipOwnerCheck = true; // shown without its modal run
    tools.show();
    ASSERT_TRUE(onscreen::WaitUntil([&] { return tools.windowHandle() && tools.windowHandle()->isExposed(); }, 20000));

    std::vector<std::string> questions;
    std::vector<std::string> rows;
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
    dialogs.files->Confirm({archive});
    QTest::mouseClick(tools.ImportButton, Qt::LeftButton);

    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].rfind("Upper261213000000-00.ply did not pass the integrity test.", 0), 0u) << questions[0];
    EXPECT_EQ(rows, std::vector<std::string>{"real.vld: Successful."});
    for (const char* model : {"Upper261213000000-00.ply", "Lower261213000000-00.ply"})
        EXPECT_EQ(ReadWholeFile(data.Path() + "2610/" + model), ReadWholeFile(source + model)) << model;
    EXPECT_TRUE(tools.IsPatientChanged());
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << box.text;
}
