/*
 * Drives MainButtonModel through its Click and Reapply methods with RecordingActions, an
 * implementation of MainViewActions that turns each view call into a short text, then compares
 * those texts and the model's raised or down state with what is expected. Take hands over the
 * record and empties it, so each expectation sees only the calls made since the previous Take. The
 * session flag and the views set decide what HasSession and HasView answer. The tests use them to
 * show that without a session the buttons only toggle, and that camera presets reach only view
 * types that exist.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app3d/MainButtonModel.h"
#include "platform/Strings.h"

namespace {

// Records every call as a short text.
class RecordingActions : public MainViewActions {
public:
    // True by default, so the model calls through to the view; one test turns it off.
    bool session = true;
    // Only view type 0 exists unless a test changes this, so a camera preset gives a single camera
    // call.
    std::set<int> views = {0};
    std::vector<std::string> calls;

    bool HasSession() const override { return session; }
    void SetHalfCut(bool remove, int side) override
    {
        // E.g. remove=false, side=1 records "cut on 1", and remove=true, side=-1 records "cut off
        // -1".
        calls.push_back(std::string("cut ") + (remove ? "off " : "on ") + platform::IntToStr(side));
    }
    void ShowHalfTool(bool on) override { calls.push_back(on ? "tool on" : "tool off"); }
    void ShowGrid(int grid, bool on) override
    {
        calls.push_back("grid " + platform::IntToStr(grid) + (on ? " on" : " off"));
    }
    void ReapplyBackgroundColor() override { calls.push_back("repaint"); }
    bool HasView(int viewType) const override { return views.count(viewType) > 0; }
    // The three position and up components are recorded in order; FloatToStr writes 10000 as
    // "10000", which the camera expectations rely on.
    void ApplyCameraView(int viewType, const double position[3], const double viewUp[3], bool keep) override
    {
        calls.push_back("camera " + platform::IntToStr(viewType) + " " + platform::FloatToStr(position[0]) + "," +
                        platform::FloatToStr(position[1]) + "," + platform::FloatToStr(position[2]) + " up " +
                        platform::FloatToStr(viewUp[0]) + "," + platform::FloatToStr(viewUp[1]) + "," +
                        platform::FloatToStr(viewUp[2]) + (keep ? " keep" : ""));
    }
    void SetViewLayout(int layout) override { calls.push_back("layout " + platform::IntToStr(layout)); }
    void SetModelVisibility(bool upper, bool lower) override
    {
        calls.push_back(std::string("models ") + (upper ? "U" : "-") + (lower ? "L" : "-"));
    }
    // std::exchange returns the collected calls and leaves calls empty in one step.
    std::vector<std::string> Take() { return std::exchange(calls, {}); }
};

using Calls = std::vector<std::string>;

// With the cut off, showing the tool records the tool first and then the cut on side 1, and marks
// the left-half tag with HalfCutByToolBit; the second click undoes both (side -1) and clears the
// tag to 0.
TEST(MainButtonModel, HalfSetWhileTheCutIsOffAppliesTheCutAndShowsTheTool)
{
    RecordingActions actions;
    MainButtonModel model(actions);

    model.ClickShowHalfTool();
    EXPECT_EQ(actions.Take(), (Calls{"tool on", "cut on 1"}));
    EXPECT_TRUE(model.HalfToolRaised());
    EXPECT_TRUE(model.LeftHalfRaised());
    EXPECT_EQ(model.LeftHalfTag() & HalfCutByToolBit, HalfCutByToolBit);

    model.ClickShowHalfTool();
    EXPECT_EQ(actions.Take(), (Calls{"tool off", "cut off -1"}));
    EXPECT_FALSE(model.HalfToolRaised());
    EXPECT_FALSE(model.LeftHalfRaised());
    EXPECT_EQ(model.LeftHalfTag(), 0);
}

// A cut set by the left-half button is not owned by the tool, so showing and hiding the tool
// records only the tool calls and the cut stays raised.
TEST(MainButtonModel, WithTheCutAlreadyOnTheToolLeavesTheCutAlone)
{
    RecordingActions actions;
    MainButtonModel model(actions);
    model.ClickLeftHalf();
    EXPECT_EQ(actions.Take(), (Calls{"cut on 1"}));

    model.ClickShowHalfTool();
    model.ClickShowHalfTool();
    EXPECT_EQ(actions.Take(), (Calls{"tool on", "tool off"}));
    EXPECT_TRUE(model.LeftHalfRaised());
}

// Turning the cut off while the tool is shown records the cut removal first, then hides the tool.
TEST(MainButtonModel, HalfOffWhileTheToolIsShownHidesTheToolToo)
{
    RecordingActions actions;
    MainButtonModel model(actions);
    model.ClickShowHalfTool();
    actions.Take();

    model.ClickLeftHalf();
    EXPECT_EQ(actions.Take(), (Calls{"cut off -1", "tool off"}));
    EXPECT_FALSE(model.HalfToolRaised());
    EXPECT_FALSE(model.LeftHalfRaised());
}

// Without a session, the button states still flip as they would with one, yet no view call is
// recorded.
TEST(MainButtonModel, HalfButtonsWithoutASessionOnlyToggle)
{
    RecordingActions actions;
    actions.session = false;
    MainButtonModel model(actions);
    model.ClickShowHalfTool();
    EXPECT_TRUE(model.HalfToolRaised());
    EXPECT_TRUE(model.LeftHalfRaised());
    model.ClickLeftHalf();
    EXPECT_FALSE(model.LeftHalfRaised());
    EXPECT_TRUE(actions.calls.empty());
}

// CarryOverHalfCut replays the cut and tool state: a cut alone gives "cut on 1", and any shown
// tool gives "tool on" then "cut on 1", even when the left-half button set the cut before the tool
// was shown.
TEST(MainButtonModel, AReloadAppliesTheCutAndTheToolAgain)
{
    struct Case {
        const char* name;
        bool cut;
        bool tool;
        Calls reload;
    };
    const Case cases[] = {
        {"nothing", false, false, {}},
        {"cut", true, false, {"cut on 1"}},
        {"tool", false, true, {"tool on", "cut on 1"}},
        {"cut then tool", true, true, {"tool on", "cut on 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingActions actions;
        MainButtonModel model(actions);
        if (c.cut)
            model.ClickLeftHalf();
        if (c.tool)
            model.ClickShowHalfTool();
        actions.Take();
        model.CarryOverHalfCut();
        EXPECT_EQ(actions.Take(), c.reload);
        // The left half stays raised after a reload whenever either the cut or the tool was on.
        EXPECT_EQ(model.LeftHalfRaised(), c.cut || c.tool);
        EXPECT_EQ(model.HalfToolRaised(), c.tool);
    }
}

// The grid buttons act as a group. Clicking grid 1 while grid 0 is down hides 0 before showing 1,
// each change followed by a repaint. Clicking the grid that is down hides it, leaving
// ShownGridIndex at -1. Hints switch between Show and Hide with the state.
TEST(MainButtonModel, GridsFollowTheButtonGroup)
{
    RecordingActions actions;
    MainButtonModel model(actions);

    model.ClickGrid(0);
    EXPECT_EQ(actions.Take(), (Calls{"grid 0 on", "repaint"}));
    EXPECT_EQ(model.GridHint(0), "Hide Black Grid");
    EXPECT_EQ(model.ShownGridIndex(), 0);

    model.ClickGrid(1);
    EXPECT_EQ(actions.Take(), (Calls{"grid 0 off", "repaint", "grid 1 on", "repaint"}));
    EXPECT_FALSE(model.GridDown(0));
    EXPECT_TRUE(model.GridDown(1));
    EXPECT_EQ(model.GridHint(0), "Show Black Grid");
    EXPECT_EQ(model.GridHint(1), "Hide White Grid");

    model.ClickGrid(1);
    EXPECT_EQ(actions.Take(), (Calls{"grid 1 off", "repaint"}));
    EXPECT_FALSE(model.GridDown(1));
    EXPECT_EQ(model.GridHint(1), "Show White Grid");
    EXPECT_EQ(model.ShownGridIndex(), -1);
}

// ReapplyGrid shows the down grid again with a repaint, and makes no call at all when no grid is
// down.
TEST(MainButtonModel, AfterAReloadTheDownGridIsShownAgain)
{
    RecordingActions actions;
    MainButtonModel model(actions);
    model.ClickGrid(1);
    actions.Take();

    model.ReapplyGrid();
    EXPECT_EQ(actions.Take(), (Calls{"grid 1 on", "repaint"}));
    EXPECT_EQ(model.ShownGridIndex(), 1);
    model.ClickGrid(1);
    EXPECT_EQ(actions.Take(), (Calls{"grid 1 off", "repaint"}));

    model.ReapplyGrid();
    EXPECT_TRUE(actions.Take().empty());
    EXPECT_EQ(model.ShownGridIndex(), -1);
}

// Each preset puts view 0 at distance 10000 on one axis. The up vector is (0,1,0) for the four
// presets on the x and z axes, and (0,0,-1) or (0,0,1) for the two on the y axis. Every call keeps
// the existing view.
TEST(MainButtonModel, CameraPresetsMoveTheExistingViewsOnly)
{
    RecordingActions actions;
    MainButtonModel model(actions);
    const Calls expected[CameraPresetCount] = {
        {"camera 0 0,0,10000 up 0,1,0 keep"},  {"camera 0 -10000,0,0 up 0,1,0 keep"},
        {"camera 0 10000,0,0 up 0,1,0 keep"},  {"camera 0 0,0,-10000 up 0,1,0 keep"},
        {"camera 0 0,10000,0 up 0,0,-1 keep"}, {"camera 0 0,-10000,0 up 0,0,1 keep"},
    };
    for (int preset = 0; preset < CameraPresetCount; ++preset) {
        model.ClickCamera(preset);
        EXPECT_EQ(actions.Take(), expected[preset]) << CameraPresets[preset].Hint;
    }

    // With view types 0 to 4 and 6 present, the front preset reaches only 0 and 6, so presets are
    // limited to certain view types and not sent to every one that exists.
    actions.views = {0, 1, 2, 3, 4, 6};
    model.ClickCamera(FrontCamera);
    EXPECT_EQ(actions.Take(), (Calls{"camera 0 0,0,10000 up 0,1,0 keep", "camera 6 0,0,10000 up 0,1,0 keep"}));

    // Without a session a preset makes no call at all.
    actions.session = false;
    model.ClickCamera(TopCamera);
    EXPECT_TRUE(actions.Take().empty());
}

TEST(MainButtonModel, LayoutAndModelButtons)
{
    RecordingActions actions;
    MainButtonModel model(actions);
    for (int b = 0; b < LayoutButtonCount; ++b)
        model.ClickLayout(b);
    // Layout buttons 0 to 3 map to layouts 0, 1, 3 and 4; layout 2 has no button.
    EXPECT_EQ(actions.Take(), (Calls{"layout 0", "layout 1", "layout 3", "layout 4"}));

    model.ClickModel(true);
    model.ClickModel(false);
    model.ClickModel(true);
    // Both models start shown: the first click hides the upper model ("-L"), the second hides the
    // lower ("--"), and the third shows the upper again ("U-").
    EXPECT_EQ(actions.Take(), (Calls{"models -L", "models --", "models U-"}));
    EXPECT_TRUE(model.UpperRaised());
    EXPECT_FALSE(model.LowerRaised());
}

} // namespace
