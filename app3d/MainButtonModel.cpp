/*
 * Turns the main window's 3D button clicks into calls on a MainViewActions and keeps the on/off
 * state of each button between sessions. The half cut and the half tool are linked: raising the
 * tool raises the cut and marks it with HalfCutByToolBit, and lowering either lowers the other,
 * each through the other's click method. The grid buttons behave as one group, and ClickGrid and
 * ReapplyGrid leave at most one grid down and shown. When no session is open, a click still
 * changes the state but nothing is shown. The two carry-over methods replay that state after a new
 * session is loaded.
 */
#include "MainButtonModel.h"

// Indexed by CameraPresetIndex, so the rows must stay in the enum's order; each holds the camera
// position and view-up vector handed to ApplyCameraView.
const CameraPreset CameraPresets[CameraPresetCount] = {
    {"BtnFrontView", "3D Portrait Front", {0, 0, 10000}, {0, 1, 0}},
    {"BtnRightView", "3D Profile Right", {-10000, 0, 0}, {0, 1, 0}},
    {"BtnLeftView", "3D Profile Left", {10000, 0, 0}, {0, 1, 0}},
    {"BtnRearView", "3D Portrait Rear", {0, 0, -10000}, {0, 1, 0}},
    {"BtnTopView", "3D Top", {0, 10000, 0}, {0, 0, -1}},
    {"BtnBottomView", "3D Bottom", {0, -10000, 0}, {0, 0, 1}},
};
const int CameraPresetViewTypes[3] = {0, 5, 6};

// Layout is the value ClickLayout passes to SetViewLayout; the button index only picks the row.
const LayoutButton LayoutButtons[LayoutButtonCount] = {
    {"BtnVLD5ViewA", "Show VLD - 5 views (A)", 0},
    {"BtnVLD5ViewB", "Show VLD - 5 views (B)", 1},
    {"BtnAlignForms", "Align the Windows", 3},
    {"BtnAlignForms2", "Align two Windows", 4},
};

// All three tables are indexed by the grid button's Tag, 0 to GridButtonCount - 1.
const char* const GridButtonNames[GridButtonCount] = {"BtnToggleBlackGrid", "BtnToggleWhiteGrid", "BtnDivineGrid"};
const char* const GridShowHints[GridButtonCount] = {"Show Black Grid", "Show White Grid",
                                                    "Show Frontal Facial Symmetry Grid"};
const char* const GridHideHints[GridButtonCount] = {"Hide Black Grid", "Hide White Grid",
                                                    "Hide Frontal Facial Symmetry Grid"};

void MainButtonModel::ClickLeftHalf()
{
    // The state flips even with no session, so a later CarryOverHalfCut can apply it.
    leftHalfRaised_ = !leftHalfRaised_;
    if (!actions_.HasSession())
        return;
    if (!leftHalfRaised_) {
        actions_.SetHalfCut(true, -1);
        // The tag is cleared before the tool is lowered. When ClickShowHalfTool then finds the bit
        // clear, it does not call back here, so the calls stop after one round.
        leftHalfTag_ = 0;
        if (halfToolRaised_)
            ClickShowHalfTool();
    } else {
        // Raising the button calls SetHalfCut(false, 1); lowering it calls SetHalfCut(true, -1).
        actions_.SetHalfCut(false, 1);
    }
}

void MainButtonModel::ClickShowHalfTool()
{
    halfToolRaised_ = !halfToolRaised_;
    if (actions_.HasSession()) {
        actions_.ShowHalfTool(halfToolRaised_);
        // A cut the tool switched on is switched off with it: ClickLeftHalf lowers the cut and
        // clears the tag. A cut the person raised alone stays.
        if (!halfToolRaised_ && (leftHalfTag_ & HalfCutByToolBit))
            ClickLeftHalf();
    }
    // Runs without a session too. Trace: with both buttons off, a click raises the tool, sets bit
    // 8 and raises the cut with SetHalfCut(false, 1). The next click lowers the tool and, because
    // of the bit, lowers the cut again.
    if (halfToolRaised_ && !leftHalfRaised_) {
        leftHalfTag_ |= HalfCutByToolBit;
        ClickLeftHalf();
    }
}

void MainButtonModel::ClickModel(bool upper)
{
    bool& raised = upper ? upperRaised_ : lowerRaised_;
    raised = !raised;
    UpdateModelVisibility();
}

void MainButtonModel::UpdateModelVisibility()
{
    // Each model is shown only when both its own button and the impression button are raised.
    if (actions_.HasSession())
        actions_.SetModelVisibility(impressionRaised_ && upperRaised_, impressionRaised_ && lowerRaised_);
}

void MainButtonModel::ClickCamera(int preset)
{
    if (preset < 0 || preset >= CameraPresetCount || !actions_.HasSession())
        return;
    // Moves only the cameras of the view types that exist, in the table's order. keep true holds
    // each view's zoom and focal point.
    for (int viewType : CameraPresetViewTypes) {
        if (actions_.HasView(viewType))
            actions_.ApplyCameraView(viewType, CameraPresets[preset].Position, CameraPresets[preset].ViewUp, true);
    }
}

void MainButtonModel::ClickLayout(int button)
{
    // An index outside the table, or a click with no session, does nothing.
    if (button >= 0 && button < LayoutButtonCount && actions_.HasSession())
        actions_.SetViewLayout(LayoutButtons[button].Layout);
}

void MainButtonModel::ClickGrid(int tag)
{
    if (tag < 0 || tag >= GridButtonCount)
        return;
    // The button group (all may be up) has already acted when a handler runs.
    const bool down = !gridDown_[tag];
    // Releasing every other button keeps at most one grid down.
    gridDown_.fill(false);
    gridDown_[tag] = down;

    // The grid on screen is hidden first, and every hint goes back to "Show". Example: with grid 0
    // shown, clicking tag 2 hides 0 and shows 2, and clicking 2 again hides it and shows none.
    if (shownGridIndex_ >= 0 && actions_.HasSession()) {
        actions_.ShowGrid(shownGridIndex_, false);
        actions_.ReapplyBackgroundColor();
        for (int i = 0; i < GridButtonCount; ++i)
            gridHint_[i] = GridShowHints[i];
        shownGridIndex_ = -1;
    }
    if (down && actions_.HasSession()) {
        actions_.ShowGrid(tag, true);
        actions_.ReapplyBackgroundColor();
        gridHint_[tag] = GridHideHints[tag];
        shownGridIndex_ = tag;
    }
}

void MainButtonModel::CarryOverHalfCut()
{
    // Both flags are cleared so that the click raises them again. ClickShowHalfTool shows the
    // tool, then raises the cut through its own second branch with the tool bit set.
    if (halfToolRaised_) {
        leftHalfRaised_ = false;
        halfToolRaised_ = false;
        ClickShowHalfTool();
    } else if (leftHalfRaised_) {
        leftHalfRaised_ = false;
        ClickLeftHalf();
    }
}

void MainButtonModel::ReapplyGrid()
{
    // The new session shows no grid yet: whatever index the old one had is gone.
    shownGridIndex_ = -1;
    for (int i = 0; i < GridButtonCount; ++i)
        gridHint_[i] = GridShowHints[i];
    if (!actions_.HasSession())
        return;
    // ClickGrid keeps at most one entry of gridDown_ true, so this shows at most one grid.
    for (int tag = 0; tag < GridButtonCount; ++tag) {
        if (gridDown_[tag]) {
            actions_.ShowGrid(tag, true);
            actions_.ReapplyBackgroundColor();
            gridHint_[tag] = GridHideHints[tag];
            shownGridIndex_ = tag;
        }
    }
}
