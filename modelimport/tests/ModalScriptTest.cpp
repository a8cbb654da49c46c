// The tests' stand-in for the user at modal dialogs: a dialog that the script
// has no answer for does not hold the test for good.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include "ImportTestSupport.h"
#include "ModalScript.h"

// A dialog the script leaves alone is closed after the limit, the test
// failing with the dialog's name; one it answers is answered as before.
TEST(ModalScriptTest, AModalDialogLeftUnansweredIsClosedAfterTheLimitAndFailsTheTest)
{
    importtest::EnsureApp();
    QDialog unanswered;
    unanswered.setWindowTitle("Nobody Answers");
    int result = -2;
    QElapsedTimer clock;
    clock.start();
    EXPECT_NONFATAL_FAILURE(
        {
            ModalScript person([](QWidget*) -> ModalScript::Action { return nullptr; }, 500);
            result = unanswered.exec();
        },
        "QDialog \"Nobody Answers\" was open for");
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_LT(clock.elapsed(), 60000) << "closed only long after the limit";

    QDialog answered;
    QPushButton ok("OK", &answered);
    QObject::connect(&ok, &QPushButton::clicked, &answered, &QDialog::accept);
    ModalScript person([&](QWidget* modal) -> ModalScript::Action {
        if (modal != &answered)
            return nullptr;
        return [&] { ok.click(); };
    }, 500);
    EXPECT_EQ(answered.exec(), QDialog::Accepted);
}
