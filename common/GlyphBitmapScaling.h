#pragma once
// Hands the general library's glyph and image-list rescaling the VTK-based
// bitmap scaling of this library. Each GUI program calls it once at start-up,
// before the first form is made.
void InstallGlyphBitmapScaling();
