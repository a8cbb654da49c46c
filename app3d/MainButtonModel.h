#pragma once
// The on/off state of the main window's 3D functions and what each button
// click does with it, apart from any widget. A toggle button is "raised"
// (on) or flat (off); the grid buttons form a group whose down button is the
// shown grid. The window mirrors this state in its buttons; tests drive it
// with a recording MainViewActions.
#include <array>
#include <string>

// What the buttons act on: the open session and its views.
class MainViewActions {
public:
    virtual ~MainViewActions() = default;
    virtual bool HasSession() const = 0;
    virtual void SetHalfCut(bool remove, int side) = 0;
    virtual void ShowHalfTool(bool on) = 0;
    virtual void ShowGrid(int grid, bool on) = 0;
    virtual void ReapplyBackgroundColor() = 0;
    // Only for view types that exist; keep holds the zoom and focal point.
    virtual bool HasView(int viewType) const = 0;
    virtual void ApplyCameraView(int viewType, const double position[3], const double viewUp[3], bool keep) = 0;
    virtual void SetViewLayout(int layout) = 0;
    virtual void SetModelVisibility(bool upperVisible, bool lowerVisible) = 0;
};

struct CameraPreset {
    const char* Button;
    const char* Hint;
    double Position[3];
    double ViewUp[3];
};
enum CameraPresetIndex { FrontCamera, RightCamera, LeftCamera, RearCamera, TopCamera, BottomCamera, CameraPresetCount };
extern const CameraPreset CameraPresets[CameraPresetCount];
// The view types whose camera the presets move, in order.
extern const int CameraPresetViewTypes[3];

struct LayoutButton {
    const char* Button;
    const char* Hint;
    int Layout;
};
constexpr int LayoutButtonCount = 4;
extern const LayoutButton LayoutButtons[LayoutButtonCount];

// Grid buttons by Tag: 0 black, 1 white, 2 the frontal facial symmetry grid.
constexpr int GridButtonCount = 3;
extern const char* const GridButtonNames[GridButtonCount];
extern const char* const GridShowHints[GridButtonCount];
extern const char* const GridHideHints[GridButtonCount];

// Bit of BtnLeftHalf's Tag: the cut was switched on by the half tool.
constexpr int HalfCutByToolBit = 8;

class MainButtonModel {
public:
    explicit MainButtonModel(MainViewActions& actions) : actions_(actions) {}

    // "3D Half" and "3D Half Set".
    void ClickLeftHalf();
    void ClickShowHalfTool();
    // "Upper Model" (upper true) or "Lower Model".
    void ClickModel(bool upper);
    void UpdateModelVisibility();
    void ClickCamera(int preset);
    void ClickLayout(int button);
    // A click on the grid button with that Tag: the group first toggles it
    // and releases the others, then the shown grid follows.
    void ClickGrid(int tag);

    // After a new session was loaded: the half cut and tool are applied
    // again, and a grid whose button is down is shown again.
    void CarryOverHalfCut();
    void ReapplyGrid();

    bool UpperRaised() const { return upperRaised_; }
    bool LowerRaised() const { return lowerRaised_; }
    bool LeftHalfRaised() const { return leftHalfRaised_; }
    int LeftHalfTag() const { return leftHalfTag_; }
    bool HalfToolRaised() const { return halfToolRaised_; }
    // The hidden buttons the model visibility also reads.
    bool ImpressionRaised() const { return impressionRaised_; }
    bool TeethRaised() const { return teethRaised_; }
    bool GridDown(int tag) const { return gridDown_[tag]; }
    const std::string& GridHint(int tag) const { return gridHint_[tag]; }
    int ShownGridIndex() const { return shownGridIndex_; }

private:
    MainViewActions& actions_;
    bool upperRaised_ = true;
    bool lowerRaised_ = true;
    bool leftHalfRaised_ = false;
    int leftHalfTag_ = 0;
    bool halfToolRaised_ = false;
    bool impressionRaised_ = true;
    bool teethRaised_ = false;
    std::array<bool, GridButtonCount> gridDown_{};
    std::array<std::string, GridButtonCount> gridHint_{GridShowHints[0], GridShowHints[1], GridShowHints[2]};
    int shownGridIndex_ = -1;
};
