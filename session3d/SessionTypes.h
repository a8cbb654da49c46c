#pragma once
// The small vocabulary of the 3D session: the model slots of a series, the
// view layouts, the kinds of view window and the grid overlays.

// Position of a model in a series record.
enum SeriesModelSlot : int {
    UpperSlot = 0,
    LowerSlot = 1,
    RelaxedLipSlot = 2,
    FullSmileSlot = 3,
    // 4 to 8: further models, never filled by the loader.
};
constexpr int SeriesModelSlotCount = 9;
// Slots that the loader fills and that can be cut.
constexpr int LoadedSlotCount = 4;

// How the view windows share the view area.
using ViewLayout = unsigned char;
constexpr ViewLayout FiveViewsOcclusalTop = 0;
constexpr ViewLayout FiveViewsOcclusalBottom = 1;
constexpr ViewLayout SixViews = 2;
constexpr ViewLayout DefaultViews = 3;
constexpr ViewLayout TwoViews = 4;
constexpr int ViewLayoutCount = 5;

// The kind of a view window; indexes the session's windows.
enum ChildViewType : int {
    View3D = 0,
    UpperOcclusalView = 1,
    LowerOcclusalView = 2,
    RightView = 3,
    LeftView = 4,
    RelaxedLipView = 5,
    FullSmileView = 6,
};
constexpr int ChildViewTypeCount = 7;

// The 2D overlays drawn over the views.
enum GridType : int {
    BlackGrid = 0,
    WhiteGrid = 1,
    FacialSymmetryGrid = 2,
};
constexpr int GridTypeCount = 3;
constexpr int NoGrid = -1;

// A colour as 0x00BBGGRR; values with the top byte set name a system colour.
using TColor = unsigned int;
