#pragma once
// Test tooling, not a feature: lets a black-box test drive a program's own
// modal dialogs and close its main window. Nothing happens unless the
// environment sets one of these variables:
//
//   VLD_TEST_CLICKS      "Form.Button;Form.Button;...": each time a window
//                        named Form is shown, the next of its listed buttons
//                        is clicked. "Form.Button@path" waits until the file
//                        path exists before the click.
//   VLD_TEST_CLICK_LOG   a path: each click made for VLD_TEST_CLICKS is
//                        appended to it as a line "Form.Button", so that a
//                        test knows when the program got past a dialog.
//   VLD_TEST_CLOSE_FILE  a path: once the main window is shown the program
//                        writes "<path>.ready"; when <path> exists it closes
//                        the main window as the user would.
//   VLD_TEST_KEY_LOG     a path: the text of each key press a window of the
//                        program takes is appended to it (a "*" for each
//                        character typed into a box that hides what is
//                        typed, a password within an address too), so that
//                        a test typing with the desktop's tools knows when
//                        the program has its keys.
//   VLD_TEST_FOCUS_LOG   a path: the object name of each widget that takes
//                        the keyboard focus (its class name when it has
//                        none) is appended to it as a line, so that a test
//                        moving on with Tab knows where the focus is.
//   VLD_TEST_TERMINATE_WHEN_FINDABLE  any value: the program raises SIGTERM
//                        the moment its main window can be found by the
//                        other programs, while the window is still being
//                        set up (see RunWindowFindableTestHook).
void InstallTestHooks();

// Called by a program the moment its main window can be found; does nothing
// unless VLD_TEST_TERMINATE_WHEN_FINDABLE is set.
void RunWindowFindableTestHook();
