#pragma once
// TZELForm: the base of every form. It checks the design rules at run time
// (each broken rule raises vcl::EInvalidOperation naming the form), scales the
// form itself from 96 pixels per inch to its screen, centres it over its owner
// and keeps it inside the work area of its screen.
//
// A derived form builds its controls at design size (96 ppi) inside its
// constructor and then calls Loaded() (the most derived form does, so that
// its own ChangeScale override runs); the loading rules apply to the values
// set before, and Loaded() scales the finished control tree to the screen.
// Programs set Application().MainForm to their main window.
#include <QDialog>
#include <QMargins>
#include <QPointer>

class QAbstractButton;

enum TPosition {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter
};
enum TPopupMode { pmNone, pmAuto, pmExplicit };
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
enum TFormStyle { fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop };
enum TWindowState { wsNormal, wsMinimized, wsMaximized };
enum TBorderIcon { biSystemMenu = 1, biMinimize = 2, biMaximize = 4, biHelp = 8 };
using TBorderIcons = int; // OR of TBorderIcon

// Application-wide settings the form rules look at.
struct TApplicationSettings {
    QPointer<QWidget> MainForm;
    bool MainFormOnTaskBar = true;
    TPopupMode ModalPopupMode = pmAuto;
};

// Minimum and maximum width and height of a control; 0 means no constraint.
struct TSizeConstraints {
    int MinWidth = 0;
    int MinHeight = 0;
    int MaxWidth = 0;
    int MaxHeight = 0;
    bool Any() const { return MinWidth || MinHeight || MaxWidth || MaxHeight; }
};
TSizeConstraints GetConstraints(const QWidget* w);
void SetConstraints(QWidget* w, const TSizeConstraints& c);

// A button's Cancel property: Esc in the button's form presses it, while it
// can be pressed (shown and enabled). Esc in a form without one does nothing.
void SetCancel(QAbstractButton* button, bool cancel = true);
bool IsCancel(const QAbstractButton* button);

class TZELForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignPixelsPerInch = 96;
    static constexpr int MaxDesignClientWidth = 1000;
    static constexpr int MaxDesignClientHeight = 650;

    // owner: the component owner (also the default owner window); may be null.
    explicit TZELForm(QWidget* owner);
    ~TZELForm() override;

    // Once per process, before the first form is shown.
    static void RegisterGlobalFixes();
    // Call before the QApplication exists, so that our scaler is the only one.
    static void DisableQtHighDpiScaling();
    static TApplicationSettings& Application();
    // Pixels per inch used for every screen instead of its logical DPI; 0
    // reads the screen again.
    static void SetScreenPixelsPerInchOverride(int ppi);
    // Logical pixels per inch of the screen a widget is (or will be) on.
    static int ScreenPixelsPerInch(const QWidget* w);

    QString Name() const { return objectName(); }
    QWidget* Owner() const { return FOwner; }

    bool Scaled() const { return FScaled; }
    void SetScaled(bool v) { FScaled = v; }
    int PixelsPerInch() const { return FPixelsPerInch; }
    void SetPixelsPerInch(int ppi);
    int ClientWidth() const { return width(); }
    int ClientHeight() const { return height(); }
    void SetClientWidth(int w);
    void SetClientHeight(int h);

    TPosition Position() const { return FPosition; }
    void SetPosition(TPosition p) { FPosition = p; }
    TPopupMode PopupMode() const { return FPopupMode; }
    void SetPopupMode(TPopupMode m);
    QWidget* PopupParent() const { return FPopupParent; }
    void SetPopupParent(QWidget* p);
    TBorderIcons BorderIcons() const { return FBorderIcons; }
    void SetBorderIcons(TBorderIcons b);
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle s);
    TFormStyle FormStyle() const { return FFormStyle; }
    void SetFormStyle(TFormStyle s) { FFormStyle = s; }
    bool AutoScroll() const { return FAutoScroll; }
    void SetAutoScroll(bool v) { FAutoScroll = v; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState s);

    // A foreign window to centre over with poOwnerFormCenter; null by default.
    QPointer<QWidget> OwnerHandle;
    // Exempts the form from the explicit-owner rule.
    bool FSkipOwnerCheck = false;

    // Runs the modal checks, then the dialog modally; returns its result.
    virtual int ShowModal();
    // ShowModal for a form while which the program's other windows still take
    // dropped files: Qt refuses drags to every window its modal run blocks, so
    // here the form itself holds back their mouse, key, wheel and close input
    // and comes to the front when one of them is clicked or activated.
    int ShowModalTakingDrops();
    // A modal run from Qt's side goes through the same checks.
    int exec() override { return ShowModal(); }
    bool InModalRun() const { return FModal; }

    // Scales the control tree by M / D (fonts to whole points, constraints
    // scaled, tool-bar order kept); derived forms rescale their pictures after.
    virtual void ChangeScale(int M, int D);

    // The screen's resolution changed under the form (suggested: new bounds).
    void DpiChanged(int newPixelsPerInch, const QRect& suggested);

    void setVisible(bool visible) override;

protected:
    // True once the window is on the screen where the form put it: mapped by
    // the window manager, and no move of the form's own still on its way
    // there (the form's geometry runs ahead of the screen until the window
    // manager has moved the window).
    bool OnScreenInPlace();
    // Ends the loading phase: the design checks, then scaling to the screen.
    void Loaded();
    bool Loading() const { return FLoading; }
    bool event(QEvent* e) override;
    // Esc presses the form's Cancel button, and only that.
    void keyPressEvent(QKeyEvent* e) override;

private:
    int RunModal(bool takingDrops);
    // The modal loop of ShowModalTakingDrops.
    int ExecTakingDrops();
    void RunShowChecks(bool modal);
    bool MakeScreenCentred();
    void ApplyWindowFlags();
    void ApplyParent();
    void PlaceForm();
    // Shrinks the form (as far as its minimum size lets it) so that it fits
    // the work area of the screen with the window manager's frame around it
    // (as far as it is known): a form scaled up for a high resolution may be
    // designed larger than a small screen holds.
    void FitIntoWorkArea(const QScreen* screen, const QMargins& frame);
    // Where the window manager adds the frame only after the showing, the
    // form is fitted and kept inside the work area again once it is framed.
    void FitOnceFramed(QEvent* e);
    // Mapped by the window manager, with its frame around it.
    bool OnScreenAndFramed() const;
    void AwaitFrame();
    void KeepInsideWorkArea();
    void WatchPlacement();
    void MoveTo(int left, int top);
    // Moves the shown window so that its frame (as large as the window
    // manager says) stands at topLeft.
    void MoveFrameTo(const QPoint& topLeft, const QMargins& frame);
    void AwaitMove();
    [[noreturn]] void Fail(const QString& rule) const;
    void WatchScreen();

    QPointer<QWidget> FOwner;
    QPointer<QWidget> FPopupParent;
    bool FLoading = true;
    bool FScaled = true;
    int FPixelsPerInch = DesignPixelsPerInch;
    TPosition FPosition = poDefaultPosOnly;
    TPopupMode FPopupMode = pmNone;
    TBorderIcons FBorderIcons = biSystemMenu | biMinimize | biMaximize;
    TFormBorderStyle FBorderStyle = bsSizeable;
    TFormStyle FFormStyle = fsNormal;
    bool FAutoScroll = false;
    TWindowState FWindowState = wsNormal;

    bool FInShowingChanged = false;
    bool FModalChecked = false;
    bool FConstructed = false;
    bool FModal = false;
    bool FScreenWatched = false;
    bool FAwaitingFrame = false;
    // A move of the shown window that the window manager has still to make:
    // where the window's own area goes.
    bool FMoveAwaited = false;
    QPoint FAwaitedPosition;
};

// The form that should own a new dialog: the visible active form, or null.
TZELForm* FindActiveForm();
// Every live form, in creation order.
const QList<TZELForm*>& CustomForms();
