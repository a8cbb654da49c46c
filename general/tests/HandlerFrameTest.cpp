/*
 * Checks the error handling around user actions and events. RunInInnerHandler turns class-library
 * exceptions into VCLException. RunAction and DeliverGuarded catch what their callback throws and
 * show it in one error box. ShowMessageBox checks its style values and the answer it gets back.
 * Every test that expects a box opens testenv::PresenterScope, whose presenter records each box as
 * a ShownBox instead of showing it, and then reads presenter->boxes. Tests that set the
 * active-form lookup reset it to nullptr at the end so later tests do not inherit it.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include <stdexcept>

#include "CommonDialogs.h"
#include "GuardedApplication.h"
#include "HandlerFrame.h"
#include "TestEnvironment.h"

using namespace zelutil;
using platform::MessageBoxButtons;
using platform::MessageBoxIcon;

// The converted exception keeps the original message and the fully qualified class name, so a
// caller catching VCLException can still tell which class-library error it was.
TEST(HandlerFrameTest, InnerHandlerTurnsClassLibraryErrorsIntoStandardOnes)
{
    try {
        RunInInnerHandler([] { throw vcl::EConvertError("'x' is not a valid integer value"); });
        // Reached only if RunInInnerHandler swallowed the exception; FAIL() ends the test at this
        // point.
        FAIL() << "nothing thrown";
    } catch (const VCLException& e) {
        EXPECT_STREQ(e.what(), "'x' is not a valid integer value");
        EXPECT_EQ(e.ClassName(), "System.SysUtils.EConvertError");
    }
    // Standard exceptions and foreign types pass unchanged; values pass through.
    EXPECT_THROW(RunInInnerHandler([] { throw std::out_of_range("r"); }), std::out_of_range);
    // A value that is not an exception at all, here an int, is rethrown as it is.
    EXPECT_THROW(RunInInnerHandler([] { throw 42; }), int);
    // When the callable returns normally, its value becomes the result of RunInInnerHandler.
    EXPECT_EQ(RunInInnerHandler([] { return 7; }), 7);
}

// RunAction answers false whenever it showed an error; each case checks that exactly one box
// carried the thrown text with the error icon, an OK button and no owner.
TEST(HandlerFrameTest, ActionErrorsAreShownInOneErrorBox)
{
    testenv::PresenterScope scope;
    // A lookup that never finds an active form makes every box ownerless, which the owner check at
    // the end of the loop relies on.
    SetActiveFormWindowLookup([]() -> QWidget* { return nullptr; });

    // Each case pairs a throwing action with the exact text its box must show; a CanceledException
    // is shown with the fixed cancel sentence.
    struct Case {
        std::function<void()> action;
        const char* text;
    } cases[] = {
        {[] { throw std::runtime_error("The file could not be read."); }, "The file could not be read."},
        {[] { throw vcl::EInvalidOperation("Error: form rule"); }, "Error: form rule"},
        {[] { throw CanceledException(); }, "The operation was canceled by the user."},
    };
    for (const Case& c : cases) {
        // Cleared before each case so the size check counts only the box from this one action.
        scope.presenter->boxes.clear();
        EXPECT_FALSE(RunAction(c.action));
        ASSERT_EQ(scope.presenter->boxes.size(), 1u) << c.text;
        const testenv::ShownBox& box = scope.presenter->boxes[0];
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.caption, "VLD Model Conversion Utility");
        EXPECT_EQ(box.icon, MessageBoxIcon::Error);
        EXPECT_EQ(box.buttons, MessageBoxButtons::OK);
        EXPECT_EQ(box.defaultButton, platform::MessageBoxDefaultButton::First);
        EXPECT_EQ(box.owner, nullptr);
    }

    // Success returns true and shows nothing; an int is not caught by RunAction and reaches the
    // caller, also without a box.
    scope.presenter->boxes.clear();
    bool ran = false;
    EXPECT_TRUE(RunAction([&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_THROW(RunAction([] { throw 5; }), int);
    EXPECT_TRUE(scope.presenter->boxes.empty());
    SetActiveFormWindowLookup(nullptr);
}

// An explicit owner wins; otherwise the active form owns the box only while it is visible.
TEST(HandlerFrameTest, ErrorBoxIsOwnedByTheGivenOrTheVisibleActiveForm)
{
    // A real QWidget needs the application object, unlike the tests above that pass only nullptr
    // owners.
    testenv::EnsureApplication();
    testenv::PresenterScope scope;
    QWidget form;
    SetActiveFormWindowLookup([&]() -> QWidget* { return &form; });

    // A hidden active form owns nothing.
    RunAction([] { throw std::runtime_error("a"); });
    form.show();
    RunAction([] { throw std::runtime_error("b"); });
    QWidget own;
    // The lookup still returns form here, so owner &own proves that the widget given in the call
    // takes precedence.
    RunAction(&own, [] { throw std::runtime_error("c"); });
    ASSERT_EQ(scope.presenter->boxes.size(), 3u);
    EXPECT_EQ(scope.presenter->boxes[0].owner, nullptr);
    EXPECT_EQ(scope.presenter->boxes[1].owner, &form);
    EXPECT_EQ(scope.presenter->boxes[2].owner, &own);
    SetActiveFormWindowLookup(nullptr);
}

// MessageBoxStyle packs icon, buttons and default button into one word; the first three checks pin
// that word for known combinations. The cases then cast out-of-range integers into the enums.
TEST(MessageBoxTest, StyleWordAndInvalidValues)
{
    EXPECT_EQ(MessageBoxStyle(MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                              platform::MessageBoxDefaultButton::Second),
              0x134u);
    EXPECT_EQ(MessageBoxStyle(MessageBoxIcon::Error, MessageBoxButtons::OK, platform::MessageBoxDefaultButton::First),
              0x10u);
    EXPECT_EQ(MessageBoxStyle(MessageBoxIcon::Information, MessageBoxButtons::CancelTryContinue,
                              platform::MessageBoxDefaultButton::Fourth),
              0x346u);

    const auto icon = [](int v) { return static_cast<MessageBoxIcon>(v); };
    const auto buttons = [](int v) { return static_cast<MessageBoxButtons>(v); };
    const auto def = [](int v) { return static_cast<platform::MessageBoxDefaultButton>(v); };
    // When more than one value is out of range, the message names the buttons first, then the
    // icon, then the default button, as the last two rows show.
    struct Case {
        int icon, buttons, def;
        const char* text;
    } cases[] = {
        {0, 6, 0, "Invalid message box buttons."},
        {4, 0, 0, "Invalid message box icon."},
        {0, 0, 4, "Invalid message box default button."},
        {4, 6, 4, "Invalid message box buttons."},
        {4, 0, 4, "Invalid message box icon."},
    };
    // Opened before the loop so the final check proves that no invalid call reached the presenter.
    testenv::PresenterScope scope;
    for (const Case& c : cases) {
        try {
            ShowMessageBox(nullptr, "x", icon(c.icon), buttons(c.buttons), def(c.def));
            // ADD_FAILURE, unlike FAIL, lets the loop go on to the next case.
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const vcl::EInvalidOperation& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
    EXPECT_TRUE(scope.presenter->boxes.empty()) << "no box is shown for invalid values";
}

TEST(MessageBoxTest, AnswersComeBackAndUnknownOnesAreRefused)
{
    testenv::PresenterScope scope;
    // ShowMessageBox must hand back the presenter's preset answer unchanged.
    scope.presenter->answer = platform::MessageBoxResult::No;
    EXPECT_EQ(ShowMessageBox(nullptr, "Delete the series?", MessageBoxIcon::Warning, MessageBoxButtons::YesNo,
                             platform::MessageBoxDefaultButton::Second),
              platform::MessageBoxResult::No);
    ASSERT_EQ(scope.presenter->boxes.size(), 1u);
    EXPECT_EQ(scope.presenter->boxes[0].caption, "VLD Model Conversion Utility");
    EXPECT_EQ(scope.presenter->boxes[0].text, "Delete the series?");

    // An answer outside the known results makes the call raise EInvalidOperation instead of
    // returning it; the active-form variant goes through the same check.
    scope.presenter->answer = static_cast<platform::MessageBoxResult>(9);
    try {
        ShowMessageBoxForActiveForm("x", MessageBoxIcon::None, MessageBoxButtons::OK,
                                    platform::MessageBoxDefaultButton::First);
        ADD_FAILURE() << "unknown answer accepted";
    } catch (const vcl::EInvalidOperation& e) {
        EXPECT_EQ(e.Message(), "Unknown message box return value.");
    }
}

// What an event's handler throws is shown in one error box, and the event
// loop goes on: nothing a handler throws ends the program.
TEST(HandlerFrameTest, AnEventWhoseHandlerThrowsIsShownAndCountsAsHandled)
{
    testenv::PresenterScope scope;
    SetActiveFormWindowLookup([]() -> QWidget* { return nullptr; });
    // Unlike RunAction, DeliverGuarded also catches values of unknown type such as int and shows a
    // generic sentence for them.
    const struct {
        std::function<bool()> handler;
        const char* text;
    } cases[] = {
        {[]() -> bool { throw vcl::EIniFileException("Unable to write to /x/CX.ini (Permission denied)."); },
         "Unable to write to /x/CX.ini (Permission denied)."},
        {[]() -> bool { throw std::runtime_error("The file could not be read."); }, "The file could not be read."},
        {[]() -> bool { throw CanceledException(); }, "The operation was canceled by the user."},
        {[]() -> bool { throw 5; }, "The action stopped at an error of an unknown kind.  Nothing more is known of it."},
    };
    for (const auto& c : cases) {
        scope.presenter->boxes.clear();
        // A handler that throws counts as handled, so every case returns true.
        EXPECT_TRUE(DeliverGuarded(c.handler));
        ASSERT_EQ(scope.presenter->boxes.size(), 1u) << c.text;
        EXPECT_EQ(scope.presenter->boxes[0].text, c.text);
        EXPECT_EQ(scope.presenter->boxes[0].icon, MessageBoxIcon::Error);
    }
    scope.presenter->boxes.clear();
    // Without an exception, the handler's own result is passed back and no box appears.
    EXPECT_FALSE(DeliverGuarded([] { return false; }));
    EXPECT_TRUE(DeliverGuarded([] { return true; }));
    EXPECT_TRUE(scope.presenter->boxes.empty());
}
