/*
 * Checks the rules TZELForm enforces when a form finishes loading, when it is shown and when it is
 * shown modally, each broken rule being reported as a vcl::EInvalidOperation whose message names
 * the form; it also checks placement, active-form tracking and the Escape key. Tests build a
 * TestForm whose design function runs before Loaded(), usually after ShowMainForm has made another
 * form the application's main form. The fixture registers the global fixes, sets the resolution to
 * 96 DPI and resets the shared TApplicationSettings before and after each test, because MainForm,
 * MainFormOnTaskBar and ModalPopupMode live there and are read by the show checks.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFont>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <functional>
#include <memory>

#include "platform/tests/EventPump.h"
#include "QtTestApp.h"
#include "ZELForm.h"
#include "platform/VclExceptions.h"

namespace zelform_testing {
// Lets a test make the form believe RegisterGlobalFixes was never called, so the show check for it
// can fail; the test sets it back to true straight after.
void SetGlobalFixesRegistered(bool registered);
}

namespace {

// A form designed in the test: the design function runs while loading.
class TestForm : public TZELForm {
public:
    // Designed at 300 by 200 with only the system menu icon, a design that passes the loading
    // rules; the design function may change any of these before Loaded() checks them.
    explicit TestForm(QWidget* owner, const std::function<void(TestForm&)>& design = {})
        : TZELForm(owner)
    {
        setObjectName("TestForm");
        SetScaled(false);
        SetClientWidth(300);
        SetClientHeight(200);
        SetBorderIcons(biSystemMenu);
        if (design)
            design(*this);
        Loaded();
    }
};

// Records the form as the application's main form and then shows it; the show tests use this form
// as the visible owner of the forms they check.
void ShowMainForm(TZELForm& form)
{
    TZELForm::Application().MainForm = &form;
    form.show();
}

class ZELFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureTestApplication();
        TZELForm::RegisterGlobalFixes();
        TZELForm::SetScreenPixelsPerInchOverride(96);
        // MainForm and the flags are shared by all forms, so each test starts from the default
        // settings.
        TZELForm::Application() = TApplicationSettings{};
    }
    void TearDown() override
    {
        TZELForm::Application() = TApplicationSettings{};
        TZELForm::SetScreenPixelsPerInchOverride(0);
    }
    // Returns the message of an EInvalidOperation thrown by f, or an empty string when f returns
    // normally; any other exception passes through and fails the test.
    static std::string FailureOf(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const vcl::EInvalidOperation& e) {
            return e.Message();
        }
        return "";
    }
    // Runs ShowModal and closes the dialog as soon as its loop runs.
    static int ShowModalAndClose(TZELForm& form)
    {
        // A zero-delay timer fires only once an event loop runs, so accept() ends the modal loop
        // that ShowModal starts and ShowModal returns.
        QTimer::singleShot(0, &form, [&form] { form.accept(); });
        return form.ShowModal();
    }
};

// Each case breaks one loading rule inside the design function, so Loaded() throws from the
// constructor; the last case sits exactly on every limit, 1000 by 650 at 96 DPI, and loads.
TEST_F(ZELFormTest, LoadingRulesNameTheForm)
{
    struct Case {
        std::function<void(TestForm&)> design;
        std::string expected;
    };
    const Case cases[] = {
        {[](TestForm& f) { f.SetScaled(true); }, "Error: TestForm may not be scaled."},
        {[](TestForm& f) { f.SetClientWidth(1001); }, "Error: TestForm is too large horizontally (max=1000)"},
        {[](TestForm& f) { f.SetClientHeight(651); }, "Error: TestForm is too large vertically (max=650)"},
        {[](TestForm& f) { f.SetPixelsPerInch(120); }, "Error: TestForm was not designed at the proper DPI level"},
        {[](TestForm& f) {
             f.SetClientWidth(1000);
             f.SetClientHeight(650);
             f.SetPixelsPerInch(96);
         },
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf([&] { TestForm form(nullptr, c.design); }), c.expected);

    // The size limits are checked only while loading: once Loaded() has run, a width of 2000 is
    // accepted.
    TestForm loaded(nullptr);
    EXPECT_EQ(FailureOf([&] { loaded.SetClientWidth(2000); }), "");
    EXPECT_EQ(loaded.ClientWidth(), 2000);
}

TEST_F(ZELFormTest, ShowChecksNameTheBrokenRule)
{
    // The main form is renamed so that messages naming TestForm can only come from the form under
    // test.
    TestForm main(nullptr, [](TestForm& f) { f.setObjectName("MainForm"); });
    ShowMainForm(main);
    QWidget hidden;

    struct Case {
        const char* what;
        std::function<void(TestForm&)> design;
        std::string expected;
    };
    const Case cases[] = {
        {"no explicit owner", [](TestForm& f) { f.SetPopupMode(pmAuto); },
         "Error: TestForm:An owner window has not been explicitly set"},
        {"hidden owner window", [&](TestForm& f) { f.SetPopupParent(&hidden); },
         "Error: TestForm:Owner windows must be visible."},
        {"auto-scrolling", [&](TestForm& f) {
             f.SetPopupParent(&main);
             f.SetAutoScroll(true);
         },
         "Error: TestForm:Form has auto-scrolling enabled."},
        {"minimise button on a centred form", [&](TestForm& f) {
             f.SetPopupParent(&main);
             f.SetPosition(poMainFormCenter);
             f.SetBorderIcons(biSystemMenu | biMinimize);
         },
         "Error: TestForm appears to be a dialog with a minimize button."},
        {"bitmap font", [&](TestForm& f) {
             f.SetPopupParent(&main);
             auto* ok = new QPushButton("OK", &f);
             ok->setObjectName("OkButton");
             ok->setFont(QFont("MS Sans Serif"));
         },
         "Error: TestForm has an obsolete bitmap font on control OkButton"},
        {"bitmap font on the form", [&](TestForm& f) {
             f.SetPopupParent(&main);
             f.setFont(QFont("Courier"));
         },
         "Error: TestForm has an obsolete bitmap font on control TestForm"},
        {"font name in another case", [&](TestForm& f) {
             f.SetPopupParent(&main);
             auto* ok = new QPushButton("OK", &f);
             ok->setFont(QFont("ms sans serif"));
         },
         ""},
        {"explicit owner", [&](TestForm& f) { f.SetPopupParent(&main); }, ""},
        {"MDI child", [](TestForm& f) { f.SetFormStyle(fsMDIChild); }, ""},
    };
    for (const Case& c : cases) {
        TestForm form(nullptr, c.design);
        // Each case checks both the message and that a failed show leaves the form hidden.
        EXPECT_EQ(FailureOf([&] { form.show(); }), c.expected) << c.what;
        EXPECT_EQ(form.isVisible(), c.expected.empty()) << c.what;
        // Hidden so the next case starts with only the main form visible.
        form.hide();
    }

    // MainFormOnTaskBar must be true for any form to show; it is restored right after this case.
    TZELForm::Application().MainFormOnTaskBar = false;
    TestForm noTaskBar(nullptr, [&](TestForm& f) { f.SetPopupParent(&main); });
    EXPECT_EQ(FailureOf([&] { noTaskBar.show(); }), "Error: TestForm:MainFormOnTaskBar has not been set.");
    TZELForm::Application().MainFormOnTaskBar = true;

    zelform_testing::SetGlobalFixesRegistered(false);
    // This form passes every other show rule, so the only failure left is the unregistered fixes.
    TestForm early(nullptr, [&](TestForm& f) { f.SetPopupParent(&main); });
    EXPECT_EQ(FailureOf([&] { early.show(); }), "Error: TestForm:RegisterGlobalFixes has not been called");
    zelform_testing::SetGlobalFixesRegistered(true);
    main.hide();
}

TEST_F(ZELFormTest, ModalChecks)
{
    TestForm main(nullptr, [](TestForm& f) { f.setObjectName("MainForm"); });
    ShowMainForm(main);
    QWidget hiddenHandle;

    // Never shown, so it serves as an owner that is invisible.
    TestForm hiddenOwner(nullptr);
    struct Case {
        const char* what;
        QWidget* owner;
        std::function<void(TestForm&)> design;
        std::string expected;
    };
    const Case cases[] = {
        {"centred over an invisible owner", &hiddenOwner,
         [](TestForm& f) { f.SetPosition(poOwnerFormCenter); },
         "Error: TestForm:No form may be centered over an invisible form."},
        {"invisible OwnerHandle", &main,
         [&](TestForm& f) {
             f.SetPosition(poOwnerFormCenter);
             // OwnerHandle names a window to centre over; this one is never shown, so the check
             // fails even though the owner passed to the form is visible.
             f.OwnerHandle = &hiddenHandle;
         },
         "Error: TestForm:An invisible OwnerHandle was specified to center over."},
        {"screen-centred dialog", &main, [](TestForm& f) { f.SetPosition(poScreenCenter); },
         "Error: TestForm appears to be a dialog not correctly centered over its owner."},
        {"minimise button", &main,
         [](TestForm& f) {
             f.SetPosition(poOwnerFormCenter);
             f.SetBorderIcons(biSystemMenu | biMinimize);
         },
         "Error: TestForm appears to be a dialog with a minimize button."},
        {"centred over its owner", &main, [](TestForm& f) { f.SetPosition(poOwnerFormCenter); }, ""},
    };
    for (const Case& c : cases) {
        TestForm form(c.owner, c.design);
        // The dialog is closed as soon as its loop runs, so a case that passes returns instead of
        // blocking.
        EXPECT_EQ(FailureOf([&] { ShowModalAndClose(form); }), c.expected) << c.what;
    }

    // With modal popups set to pmNone a correctly centred dialog is still refused; the setting is
    // restored straight after.
    TZELForm::Application().ModalPopupMode = pmNone;
    TestForm popupMode(&main, [](TestForm& f) { f.SetPosition(poOwnerFormCenter); });
    EXPECT_EQ(FailureOf([&] { ShowModalAndClose(popupMode); }),
              "Error: TestForm:ModalPopupMode must be pmAuto.");
    TZELForm::Application().ModalPopupMode = pmAuto;

    // Once checked, a form passes the centring rule whatever its position.
    TestForm again(&main, [](TestForm& f) { f.SetPosition(poOwnerFormCenter); });
    // The first modal show runs the checks and succeeds.
    EXPECT_EQ(ShowModalAndClose(again), QDialog::Accepted);
    again.SetPosition(poDesigned);
    EXPECT_EQ(FailureOf([&] { ShowModalAndClose(again); }), "");
    main.hide();
}

TEST_F(ZELFormTest, OwnerlessDialogIsScreenCentredWithoutOwner)
{
    TestForm main(nullptr, [](TestForm& f) { f.setObjectName("MainForm"); });
    ShowMainForm(main);
    main.move(0, 0);
    // With pmExplicit but no popup parent set, the dialog has nothing to centre over.
    TestForm form(&main, [](TestForm& f) {
        f.SetPosition(poOwnerFormCenter);
        f.SetPopupMode(pmExplicit);
    });
    QRect placed;
    QWidget* ownerWindow = &main;
    // Geometry and parent widget are read inside the modal loop, after placement and before
    // accept() ends it.
    QTimer::singleShot(0, &form, [&] {
        placed = form.frameGeometry();
        ownerWindow = form.parentWidget();
        form.accept();
    });
    EXPECT_EQ(form.ShowModal(), QDialog::Accepted);
    // ShowModal switched the dialog to screen centring and ran it with no parent widget.
    EXPECT_EQ(form.Position(), poScreenCenter);
    EXPECT_EQ(ownerWindow, nullptr);
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    // Centred with integer division: a work area 1000 wide starting at 0 and a frame 316 wide give
    // a left edge of (1000 - 316) / 2 = 342.
    EXPECT_EQ(placed.left(), wa.left() + (wa.width() - placed.width()) / 2);
    EXPECT_EQ(placed.top(), wa.top() + (wa.height() - placed.height()) / 2);
    main.hide();
}

TEST_F(ZELFormTest, PlacementStaysInsideTheWorkArea)
{
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    TestForm main(nullptr, [](TestForm& f) { f.setObjectName("MainForm"); });
    ShowMainForm(main);
    // The owner hangs off the right edge of the screen.
    main.move(wa.left() + wa.width() - 100, wa.top() + 50);

    TestForm centred(&main, [&](TestForm& f) {
        f.SetPopupParent(&main);
        f.SetPosition(poOwnerFormCenter);
    });
    centred.show();
    const QRect r = centred.frameGeometry();
    // Centring over the owner would push the form past the right edge, so it is moved left until
    // its right edge meets the work area's.
    EXPECT_EQ(r.left() + r.width(), wa.left() + wa.width());
    EXPECT_GE(r.top(), wa.top());
    centred.hide();

    // Larger than the work area: its left and top.
    TestForm big(&main, [&](TestForm& f) {
        f.SetPopupParent(&main);
        f.SetPosition(poOwnerFormCenter);
        // The width is capped at the 1000 design limit; when the capped form is no wider than the
        // work area it fits, and the test skips.
        f.SetClientWidth(std::min(1000, wa.width() + 50));
        f.SetClientHeight(std::min(650, wa.height() + 50));
    });
    if (big.width() <= wa.width())
        GTEST_SKIP() << "screen larger than the largest design size";
    big.show();
    // A form that cannot fit is pinned to the work area's top-left corner.
    EXPECT_EQ(big.frameGeometry().topLeft(), wa.topLeft());
    big.hide();
    main.hide();
}

// At twice the design resolution the largest design (1000 x 650) is larger
// than most screens: every form opens within the work area all the same,
// centred over its owner, on the screen or where it was designed.
TEST_F(ZELFormTest, AFormScaledBeyondTheScreenOpensWithinTheWorkArea)
{
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    // At 192 DPI each design pixel becomes two, so the 1000 by 650 design is 2000 by 1300 before
    // it is fitted.
    TZELForm::SetScreenPixelsPerInchOverride(192);
    TestForm main(nullptr, [](TestForm& f) { f.setObjectName("MainForm"); });
    ShowMainForm(main);
    struct Case {
        const char* name;
        TPosition position;
    };
    for (const Case& c : {Case{"over its owner", poOwnerFormCenter}, Case{"on the screen", poScreenCenter},
                          Case{"where designed", poDesigned}}) {
        SCOPED_TRACE(c.name);
        TestForm big(&main, [&](TestForm& f) {
            f.SetPopupParent(&main);
            f.SetPosition(c.position);
            f.SetClientWidth(1000);
            f.SetClientHeight(650);
        });
        // ASSERT ends this case when the scaled form is not wider than the work area, since the
        // case would then prove nothing.
        ASSERT_GT(big.width(), wa.width()) << "the scaled form fits this screen anyway";
        big.show();
        // The window manager frames and moves the window in its own time.
        QElapsedTimer waited;
        waited.start();
        // Polls for up to 5000 ms, pumping events, until the frame lies inside the work area.
        while (!wa.contains(big.frameGeometry()) && waited.elapsed() < 5000)
            testpump::PumpEvents();
        EXPECT_TRUE(wa.contains(big.frameGeometry())) << big.frameGeometry().width() << "x"
                                                      << big.frameGeometry().height();
        big.hide();
    }
    main.hide();
}

// A maximised form still has normal bounds, centred in the work area by poScreenCenter, for when
// it is restored.
TEST_F(ZELFormTest, MaximisedFormKeepsCentredNormalBounds)
{
    const QRect wa = QGuiApplication::primaryScreen()->availableGeometry();
    TestForm main(nullptr, [](TestForm& f) {
        f.SetPosition(poScreenCenter);
        f.SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
        f.SetWindowState(wsMaximized);
    });
    ShowMainForm(main);
    EXPECT_TRUE(main.isMaximized());
    const QRect normal = main.normalGeometry();
    EXPECT_EQ(normal.left(), wa.left() + (wa.width() - normal.width()) / 2);
    main.hide();
}

// FindActiveForm returns the most recently shown visible form, and null when no form is visible
// even though a main form is set.
TEST_F(ZELFormTest, FindActiveFormTracksVisibleForms)
{
    EXPECT_EQ(FindActiveForm(), nullptr);
    TestForm main(nullptr);
    TZELForm::Application().MainForm = &main;
    EXPECT_EQ(FindActiveForm(), nullptr); // made but never shown
    main.show();
    EXPECT_EQ(FindActiveForm(), &main);
    TestForm second(nullptr, [&](TestForm& f) { f.SetPopupParent(&main); });
    second.show();
    EXPECT_EQ(FindActiveForm(), &second);
    second.hide();
    EXPECT_EQ(FindActiveForm(), &main);
    main.hide();
    EXPECT_EQ(FindActiveForm(), nullptr);
    // A hidden form stays in CustomForms; only visibility decides what FindActiveForm returns.
    EXPECT_TRUE(CustomForms().contains(&second));
}

} // namespace

// Escape is sent to a line edit, not to the button, so the form has to route it to its Cancel
// button; each case changes one condition and checks whether the button was clicked.
TEST_F(ZELFormTest, EscPressesTheFormsCancelButtonAndNothingElse)
{
    struct Case {
        const char* what;
        std::function<void(TestForm&, QPushButton&)> arrange; // on the shown form
        Qt::KeyboardModifiers modifiers;
        bool pressed;
    };
    const Case cases[] = {
        {"a Cancel button", [](TestForm&, QPushButton& b) { SetCancel(&b); }, Qt::NoModifier, true},
        {"no Cancel button", [](TestForm&, QPushButton&) {}, Qt::NoModifier, false},
        {"Shift held", [](TestForm&, QPushButton& b) { SetCancel(&b); }, Qt::ShiftModifier, false},
        {"a disabled Cancel button", [](TestForm&, QPushButton& b) {
             SetCancel(&b);
             b.setEnabled(false);
         },
         Qt::NoModifier, false},
        {"a hidden Cancel button", [](TestForm&, QPushButton& b) {
             SetCancel(&b);
             b.hide();
         },
         Qt::NoModifier, false},
        {"only the Cancel button of a form it owns", [](TestForm& f, QPushButton&) {
             // The owned form holds the only Cancel button, and Escape goes to the owner's edit,
             // so nothing may be pressed.
             auto* owned = new TestForm(&f);
             owned->SetPopupParent(&f);
             SetCancel(new QPushButton("Cancel", owned));
             owned->show();
         },
         Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        TestForm form(nullptr);
        auto* edit = new QLineEdit(&form);
        auto* button = new QPushButton("Cancel", &form);
        int presses = 0;
        QObject::connect(button, &QPushButton::clicked, [&] {
            ++presses;
            // reject() hides the form, so the visibility check below shows whether the click
            // happened.
            form.reject();
        });
        ShowMainForm(form);
        // Arranged after the form is shown, so the Cancel button is found at the time the key
        // arrives and not when the form is shown.
        c.arrange(form, *button);
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, c.modifiers);
        QApplication::sendEvent(edit, &esc);
        EXPECT_EQ(presses, c.pressed ? 1 : 0) << c.what;
        EXPECT_EQ(form.isVisible(), !c.pressed) << c.what;
    }
}
