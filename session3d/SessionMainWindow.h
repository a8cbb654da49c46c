#pragma once
// What the session needs of the main window that hosts it. The program's main
// window implements the interface and sets SessionMainWindow in its
// constructor; it writes ViewAreaRect before it asks the session to arrange
// its views.
#include <QRect>

class QWidget;
class TPatData;

class SessionMainWindowInterface {
public:
    virtual ~SessionMainWindowInterface() = default;

    // The window's current session, or null.
    virtual TPatData* CurrentPatData() const = 0;
    // The widget whose client area holds the view windows.
    virtual QWidget* ViewArea() const = 0;

    // Checked state of the menu items "ShowPostMax", "ShowPostMan", "ShowGenioplasty".
    virtual bool ShowPostMaxChecked() const = 0;
    virtual bool ShowPostManChecked() const = 0;
    virtual bool ShowGenioplastyChecked() const = 0;
    // Flat state of the hidden speed button "ShowXRay" (flat = no X-ray).
    virtual bool ShowXRayFlat() const = 0;
    // Checked state of the "Distances" check box "ShowDistance".
    virtual bool ShowDistanceChecked() const = 0;
};

// Set by the main window's constructor; null while there is none.
extern SessionMainWindowInterface* SessionMainWindow;
// Left 0, top 0, width and height of the view area.
extern QRect ViewAreaRect;
