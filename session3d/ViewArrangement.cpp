/*
 * Fills a table of window rectangles for one layout. With the face-scan view flag, the two face
 * windows split the area and every other window is pushed outside. Otherwise the face windows go
 * outside and the area is cut into halves and thirds with integer division. Entries a layout does
 * not touch keep Set false.
 */
#include "ViewArrangement.h"

namespace {
ViewBounds Bounds(int left, int top, int width, int height)
{
    ViewBounds b;
    b.Set = true;
    b.Left = left;
    b.Top = top;
    b.Width = width;
    b.Height = height;
    return b;
}
} // namespace

ViewBoundsTable ComputeViewBounds(ViewLayout layout, bool faceScanView, bool onlyFaceScans, int x0, int y0, int w,
                                  int h)
{
    ViewBoundsTable t;
    // With only face scans hh is zero, so DefaultViews gives the 3D view the whole area and the
    // five-view layouts give zero heights.
    const int hh = onlyFaceScans ? 0 : h / 2;
    const int hw = w / 2;
    const int tw = w / 3;
    // The window is placed past the area's bottom-right corner at full size, so it lies out of
    // sight.
    const ViewBounds outside = Bounds(x0 + w, y0 + h, w, h);
    if (faceScanView) {
        t[RelaxedLipView] = Bounds(x0, y0, hw, h);
        t[FullSmileView] = Bounds(x0 + hw, y0, hw, h);
        for (int i = View3D; i <= LeftView; ++i)
            t[i] = outside;
        return t;
    }
    t[RelaxedLipView] = outside;
    t[FullSmileView] = outside;
    switch (layout) {
    case FiveViewsOcclusalTop:
        t[UpperOcclusalView] = Bounds(x0, y0, hw, hh);
        t[LowerOcclusalView] = Bounds(x0 + hw, y0, hw, hh);
        t[View3D] = Bounds(x0 + tw, y0 + hh, tw, hh);
        t[RightView] = Bounds(x0, y0 + hh, tw, hh);
        t[LeftView] = Bounds(x0 + 2 * tw, y0 + hh, tw, hh);
        break;
    case FiveViewsOcclusalBottom:
        t[UpperOcclusalView] = Bounds(x0, y0 + hh, hw, hh);
        t[LowerOcclusalView] = Bounds(x0 + hw, y0 + hh, hw, hh);
        t[View3D] = Bounds(x0 + tw, y0, tw, hh);
        t[RightView] = Bounds(x0, y0, tw, hh);
        t[LeftView] = Bounds(x0 + 2 * tw, y0, tw, hh);
        break;
    case DefaultViews:
        t[View3D] = Bounds(x0 + hh, y0, w - hh, h);
        if (!onlyFaceScans) {
            t[UpperOcclusalView] = Bounds(x0, y0, hh, hh);
            t[LowerOcclusalView] = Bounds(x0, y0 + hh, hh, hh);
        }
        break;
    case TwoViews:
        t[View3D] = Bounds(x0 + hw, y0, w - hw, h);
        if (!onlyFaceScans)
            t[RightView] = Bounds(x0, y0, hw, h);
        break;
    default: // six views and unknown layouts leave the windows alone
        break;
    }
    return t;
}
