#pragma once
// Where each view window goes in the view area for a layout: a pure function
// of the layout, the face-scan flags and the area, so it can be checked alone.
#include <array>

#include "SessionTypes.h"

struct ViewBounds {
    bool Set = false; // false: the layout leaves this window where it is
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

using ViewBoundsTable = std::array<ViewBounds, ChildViewTypeCount>;

// The bounds that ArrangeViews gives each window, indexed by ChildViewType.
// Widths and heights may come out negative (an area narrower than half its
// height); callers apply those as zero.
ViewBoundsTable ComputeViewBounds(ViewLayout layout, bool faceScanView, bool onlyFaceScans, int x0, int y0, int w,
                                  int h);
