#pragma once
// Test tooling, not a feature: lets a black-box test drive the program's own
// modal dialogs and close its main window. Nothing happens unless the
// environment sets one of these variables:
//
//   VLD3D_TEST_CLICKS      "Form.Button;Form.Button;...": each time a window
//                          named Form is shown, the next of its listed
//                          buttons is clicked.
//   VLD3D_TEST_CLOSE_FILE  a path: once the main window is shown the program
//                          writes "<path>.ready"; when <path> exists it closes
//                          the main window as the user would.
void InstallTestHooks();
