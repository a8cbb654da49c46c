#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>

#include "ImportErrorDialog.h"
#include "ImportGenericModelSeriesDialog.h"
#include "ImportGenericModelsDialog.h"
#include "ImportSeriesDialog.h"
#include "ImportTestSupport.h"
#include "InstallImportDialogs.h"
#include "MeshIntegrityErrorDialog.h"
#include "ModalScript.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/Changeseries.h"
#include "patientstore/ImportFiles.h"
#include "patientstore/PatientExport.h"
#include "patientstore/SeriesInfo.h"
#include "platform/tests/TempFolder.h"

using namespace importtest;

namespace {

struct Program {
    std::string target;
    int done = 0;
};

std::string TargetOf(void* userData, std::string)
{
    return static_cast<Program*>(userData)->target;
}

void Done(void* userData)
{
    ++static_cast<Program*>(userData)->done;
}

const platform::TDateTime kDay = platform::EncodeDate(2024, 3, 5);

// Answers every window of the import road as a user who imports everything.
ModalScript::Action ImportEverything(QWidget* modal, std::vector<std::string>& results)
{
    if (auto* models = qobject_cast<TImportGenericModelsDialog*>(modal)) {
        if (models->Entries().empty())
            return [models] { models->reject(); };
        return [models] { models->ImportButton->click(); };
    }
    if (auto* roles = qobject_cast<TImportGenericModelSeriesDialog*>(modal))
        return [roles] {
            while (roles->FilesList->currentRow() + 1 < roles->FilesList->count())
                roles->UpperModelButton->click();
            roles->UpperModelButton->click();
        };
    if (auto* series = qobject_cast<TChangeSeries*>(modal))
        return [series] {
            series->SeriesName->setEditText("Scan");
            series->SeriesDate->setDate(QDate(2024, 3, 5));
            series->OKButton->click();
        };
    if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal))
        return [question] { question->Cancel->click(); };
    if (auto* archive = qobject_cast<TImportSeriesDialog*>(modal))
        return [archive] { archive->ImportButton->click(); };
    if (auto* mismatch = qobject_cast<TPatientMismatchDialog*>(modal))
        return [mismatch] { mismatch->ContinueButton->click(); };
    if (auto* report = qobject_cast<TImportErrorDialog*>(modal))
        return [report, &results] {
            for (int i = 0; i < report->ErrorListView->topLevelItemCount(); ++i)
                results.push_back(report->ErrorListView->topLevelItem(i)->text(1).toStdString());
            report->CloseButton->click();
        };
    return nullptr;
}

} // namespace

// The store's Import command runs the installed dialogs: model files become a
// series, and the patient exported as an archive imports into another folder.
TEST(StoreImportTest, ImportFilesRunsTheInstalledDialogs)
{
    EnsureApp();
    TempFolder folder("/tmp", "vld-import-store-");
    testenv::PresenterScope boxes;
    InstallImportDialogs();
    std::vector<std::string> results;
    ModalScript script([&results](QWidget* modal) { return ImportEverything(modal, results); });

    Program program;
    program.target = MakePatientFolder(folder.Root());
    const std::string jaw = folder.Root() + "/jaw.stl";
    WriteBinaryStl(jaw, Strip(100, 0)); // one hole: sound for an arch
    ImportFiles({jaw}, true, nullptr, TargetOf, Done, &program);
    EXPECT_EQ(program.done, 1);
    ASSERT_TRUE(std::filesystem::exists(program.target + "/Upper240305000000-00.ply"));

    const std::string archive = folder.Root() + "/P1.vld";
    MeshCheckMode skip = MeshCheckSkip;
    ExportPatientDirectory(program.target, {kDay}, ExportCategorySet(), archive, &skip, false, nullptr, 0.0, nullptr);
    Program other;
    other.target = folder.Root() + "/other";
    std::filesystem::create_directories(other.target);
    ImportFiles({archive}, true, TargetOf, TargetOf, Done, &other);
    EXPECT_EQ(results, std::vector<std::string> {"Successful."});
    EXPECT_EQ(other.done, 1);
    EXPECT_TRUE(std::filesystem::exists(other.target + "/Upper240305000000-00.ply"));
    SetImportDialogs(nullptr);
}
