// The integrity question as a person meets it, with the keyboard and the
// mouse: every answer is written to the program's log with the question, on
// the way in through the role dialog and on the way in of an archive; after
// Abort the role dialog offers "Save New Scan..." again, and Enter takes it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ImportGenericModelSeriesDialog.h"
#include "ImportTestSupport.h"
#include "InstallImportDialogs.h"
#include "MeshIntegrityErrorDialog.h"
#include "ModalScript.h"
#include "general/tests/TestEnvironment.h"
#include "patientstore/Changeseries.h"
#include "platform/MessageBox.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestFiles.h"

using namespace importtest;

namespace {

// The program's log for the life of the object.
class ProgramLogScope {
public:
    explicit ProgramLogScope(std::string path) : path_(std::move(path)) { platform::LogMessageBoxesTo(path_); }
    ~ProgramLogScope() { platform::LogMessageBoxesTo(""); }
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string path_;
};

// The window is active with the keyboard's focus in it, as a person sees it
// before pressing a key.
bool TakesKeys(QWidget* window)
{
    return window && window->isActiveWindow() && QApplication::focusWidget() &&
           QApplication::focusWidget()->window() == window;
}

// What a dated line of the log says after its date and time.
std::string Said(const std::string& line)
{
    return line.size() > 20 ? line.substr(20) : line;
}

} // namespace

TEST(IntegrityQuestionLogTest, EveryAnswerIsLoggedAndAfterAbortSaveNewScanTriesAgain)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    TempFolder folder {"/tmp", "vld-integrity-log-"};
    const std::string patient = MakePatientFolder(folder.Root());
    ProgramLogScope log(folder.Root() + "/vld3d.log");
    // Two open strips: the upper model has voids.
    TImportGenericModelSeriesDialog roles(nullptr, patient, {{"jaw", Combined({Strip(100, 0), Strip(100, 100)})}},
                                          {nullptr}, {{}});
    roles.SetPopupMode(pmExplicit);
    roles.SetPopupParent(nullptr);

    const std::vector<const char*> answers = {"Abort", "Ignore"};
    std::size_t asked = 0;
    int roleSteps = 0;
    int seriesShown = 0;
    bool saveOfferedAfterAbort = false;
    ModalScript script([&](QWidget* modal) -> ModalScript::Action {
        if (modal == &roles && TakesKeys(&roles)) {
            if (roleSteps == 0)
                return [&] {
                    ++roleSteps;
                    EXPECT_FALSE(roles.SaveButton->isVisible());
                    QTest::mouseClick(roles.UpperModelButton, Qt::LeftButton);
                };
            if (roleSteps == 1 && asked == 1)
                return [&] {
                    ++roleSteps;
                    // Back after Abort: the way forward is in sight, and Enter takes it.
                    saveOfferedAfterAbort = roles.SaveButton->isVisible() && roles.SaveButton->isEnabled();
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                };
            return nullptr;
        }
        if (auto* series = qobject_cast<TChangeSeries*>(modal); series && TakesKeys(series))
            return [&, series] {
                ++seriesShown;
                series->SeriesName->setEditText("Scan");
                series->SeriesDate->setDate(QDate(2024, 3, 5));
                QTest::mouseClick(series->OKButton, Qt::LeftButton);
            };
        if (auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal); question && TakesKeys(question))
            return [&, question] {
                if (std::string(answers.at(asked++)) == "Abort")
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                else
                    QTest::mouseClick(question->Cancel, Qt::LeftButton);
            };
        return nullptr;
    });
    EXPECT_EQ(roles.ShowModal(), QDialog::Accepted);
    EXPECT_TRUE(saveOfferedAfterAbort);
    EXPECT_EQ(seriesShown, 2);
    EXPECT_EQ(asked, 2u);
    EXPECT_TRUE(std::filesystem::exists(patient + "/Upper240305000000-00.ply"));

    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 2u);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_EQ(Said(lines[i]).rfind("Warning: Mesh Integrity Problems: The upper model has been tested to see if "
                                       "it is watertight.",
                                       0),
                  0u);
        EXPECT_NE(lines[i].find("You may Abort or Ignore and import as-is (NOT RECOMMENDED).  Answer: " +
                                std::string(answers[i])),
                  std::string::npos);
        EXPECT_EQ(lines[i].find('\r'), std::string::npos);
    }
}

// The same question about an archive's model, as both programs put it.
TEST(IntegrityQuestionLogTest, TheArchiveQuestionIsLoggedWithItsAnswer)
{
    EnsureApp();
    testenv::PresenterScope boxes;
    TempFolder folder {"/tmp", "vld-integrity-log-"};
    ProgramLogScope log(folder.Root() + "/vld.log");
    ModelImportDialogs dialogs;
    struct Case {
        const char* answer;
        ArchiveIntegrityAnswer expected;
    };
    for (const Case& c : {Case {"Ignore", ArchiveIntegrityAnswer::Ignore}, Case {"Abort", ArchiveIntegrityAnswer::Abort},
                          Case {"none, the window was closed", ArchiveIntegrityAnswer::Cancel}}) {
        SCOPED_TRACE(c.answer);
        ModalScript script([&](QWidget* modal) -> ModalScript::Action {
            auto* question = qobject_cast<TMeshIntegrityErrorDialog*>(modal);
            if (!question || !TakesKeys(question))
                return nullptr;
            return [&c, question] {
                if (c.expected == ArchiveIntegrityAnswer::Ignore)
                    QTest::mouseClick(question->Cancel, Qt::LeftButton);
                else if (c.expected == ArchiveIntegrityAnswer::Abort)
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
                else
                    question->close();
            };
        });
        EXPECT_EQ(dialogs.AskArchiveIntegrity("In \"x.vld\": The lower model contains voids."), c.expected);
    }
    const std::vector<std::string> lines = log.Lines();
    ASSERT_EQ(lines.size(), 3u);
    const std::vector<std::string> said = {"Ignore", "Abort", "none, the window was closed"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(Said(lines[i]).rfind("Warning: Mesh Integrity Problems: In \"x.vld\": The lower model contains "
                                       "voids. The imported data has integrity problems.",
                                       0),
                  0u)
            << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - said[i].size() - 10), "  Answer: " + said[i]) << lines[i];
    }
}
