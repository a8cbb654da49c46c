// Esc in the forms of the 3D program and of the dialogs it shares with the
// patient program: a form with a Cancel button ends as that button ends it; a
// form without one stays open.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "Aboutdialog.h"
#include "App3dTestSupport.h"
#include "Changeseries.h"
#include "Cx3dfiledialog.h"
#include "Editseriesnames.h"
#include "EscapeKey.h"
#include "Movetodest1.h"
#include "Newpatientactiondialog.h"
#include "Options.h"
#include "SeriesInfo.h"
#include "Seriesopendialog.h"
#include "common/GlyphBitmapScaling.h"
#include "modelimport/ImportErrorDialog.h"
#include "modelimport/ImportGenericModelSeriesDialog.h"
#include "modelimport/ImportGenericModelsDialog.h"
#include "modelimport/ImportSeriesDialog.h"
#include "modelimport/MeshIntegrityErrorDialog.h"
#include "platform/tests/TestHome.h"

namespace {

using escapetest::PressEscIn;

// Fixture that gives the forms a data folder holding one patient with content and one bare
// patient, with the data path stored and marked configured before any form is built.
class FormEscapeKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The Qt application has to exist before any QWidget is constructed, so this comes before
        // anything in SetUp that may create widgets.
        app3dtest::EnsureApp();
        InstallGlyphBitmapScaling(); // as the programs do at start-up
        // data ends in a slash, so each patient folder is the data path with the ID appended, e.g.
        // "<root>/patients/000123".
        data = home.Root() + "/patients/";
        patient = data + "000123";
        std::filesystem::create_directories(patient);
        // Only 000123 gets the full sample content; 000456 stays bare and is the second patient
        // that the "Different Patient Information" case compares against it.
        exportfixture::MakePatient(patient);
        other = data + "000456";
        app3dtest::MakeBarePatient(other, "000456");
        // Marking the path configured matters: the Options tests show that an unconfigured data
        // path makes the first activation of the Options dialog show a box, which the check at the
        // end of the test would count as a failure.
        app3dtest::SetDataPath(data);
        app3dtest::SetDataPathConfigured(true);
    }

    // Declared first so it is constructed before the string fields that SetUp fills from its Root
    // (members are built in declaration order).
    TestHome home{TestHome::Folders::Settings};
    // Message boxes are recorded on boxes.presenter instead of being shown; the test reads that
    // record after all cases have run.
    testenv::PresenterScope boxes;
    std::string data;
    std::string patient;
    std::string other;
};

} // namespace

TEST_F(FormEscapeKeyTest, EscDoesWhatTheCancelButtonDoesAndNothingWithoutOne)
{
    // QDialog::Rejected is the result a dialog's reject() gives, which is how a Cancel button ends
    // a form.
    constexpr int Cancelled = QDialog::Rejected;
    // make builds a fresh form on each call, so the table can hold forms whose constructors need
    // the fixture's folders.
    struct Case {
        const char* form;
        std::function<std::unique_ptr<TZELForm>()> make;
        bool open;  // Esc leaves it open: the form has no Cancel button
        int result; // else how Esc ends the run
    };
    // Forms expected to stay open expect a result of -1, since Esc has not ended them.
    const Case cases[] = {
        {"Options", [] { return std::make_unique<TOptionsDialog>(nullptr); }, false, Cancelled},
        {"Reset 3D Options", [] { return std::make_unique<TResetOptionsDialog1>(nullptr); }, false, Cancelled},
        {"Move Series",
         [&] { return std::make_unique<TMoveToDest>(nullptr, patient, SeriesInfo("", exportfixture::FirstDay()), data); },
         false, Cancelled},
        {"New Patient", [&] { return std::make_unique<TNewPatientActionDialog>(nullptr, home.Root()); }, false,
         Cancelled},
        {"Select Series", [&] { return std::make_unique<TSeriesOpenDialog>(nullptr, patient); }, false, Cancelled},
        {"About", [] { return std::make_unique<TAboutDialog>(nullptr); }, true, -1},
        {"Open Patient Archive", [&] { return std::make_unique<TCX3DFileDialog>(nullptr, patient, true); }, true, -1},
        {"Change Series",
         [&] { return std::make_unique<TChangeSeries>(nullptr, patient, exportfixture::FirstDay(), 0); }, false,
         Cancelled},
        {"Remove Series Names",
         [] { return std::make_unique<TEditSeriesNames>(nullptr, std::vector<std::string>{"Final"}); }, false,
         Cancelled},
        {"Import Series",
         [&] { return std::make_unique<TImportSeriesDialog>(nullptr, patient, "a.vld", nullptr, nullptr); }, false,
         Cancelled},
        {"Different Patient Information",
         [&] { return std::make_unique<TPatientMismatchDialog>(nullptr, patient, other); }, false, Cancelled},
        {"Import Results",
         [] { return std::make_unique<TImportErrorDialog>(nullptr, ImportErrorList{MakeImportSuccess("/a.vld")}); },
         false, Cancelled},
        {"Import Models",
         [&] { return std::make_unique<TImportGenericModelsDialog>(nullptr, patient, std::set<std::string>{}); },
         false, Cancelled},
        {"Import Series (roles)",
         [&] {
             // The role dialog gets empty mesh, image and segment lists, so Esc is checked with
             // nothing loaded.
             return std::make_unique<TImportGenericModelSeriesDialog>(
                 nullptr, patient, std::vector<std::pair<std::string, vtkSmartPointer<vtkPolyData>>>{},
                 std::vector<vtkSmartPointer<vtkImageData>>{}, std::vector<SegmentMeshMap>{});
         },
         false, Cancelled},
        // Esc never imports damaged meshes: it answers Abort, as Enter does.
        {"Mesh Integrity Problems", [] { return std::make_unique<TMeshIntegrityErrorDialog>(nullptr, "Holes."); },
         false, IntegrityAbort},
    };
    // Each form is built, pressed and then destroyed by its unique_ptr within one iteration, so no
    // form's state carries into the next case.
    for (const Case& c : cases) {
        const std::unique_ptr<TZELForm> form = c.make();
        const escapetest::EscOutcome outcome = PressEscIn(*form);
        // Streaming c.form makes a failed expectation name the form it came from.
        EXPECT_EQ(outcome.open, c.open) << c.form;
        EXPECT_EQ(outcome.result, c.result) << c.form;
    }
    // A box shown by any form during any case fails the test: Esc should end a form or leave it
    // open without asking anything.
    for (const auto& box : boxes.presenter->boxes)
        ADD_FAILURE() << "a box: " << box.text;
}
