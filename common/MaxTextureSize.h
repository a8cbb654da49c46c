#pragma once
// The graphics card's largest texture side, read once per process.

// GL_MAX_TEXTURE_SIZE of a real OpenGL context (a hidden Qt context), 0 when
// no context can be made (no display, no GUI application): never a crash.
// Must run on the GUI thread.
int GetMaxTextureSize();

// Fixes the answer of GetMaxTextureSize (0 goes back to asking the driver);
// for tests and for programs that know their limit.
void OverrideMaxTextureSize(int size);
