#pragma once
// The start-up check for old integrated Intel adapters whose OpenGL drivers
// make the 3D views fail: at most every two days (per user, shared by both
// programs) it reads the OpenGL vendor and renderer and warns on a match.
#include <functional>
#include <optional>
#include <string>

struct GraphicsAdapterStrings {
    std::string vendor;   // GL_VENDOR
    std::string renderer; // GL_RENDERER
};

// Registry key (current user) and value of the date of the last check that
// let the program start (UTC, binary date-time).
extern const char* const GraphicsAdapterCheckKey;
extern const char* const GraphicsAdapterCheckValue;

// True for vendor exactly "Intel" with one of the four listed renderers.
bool IsBlacklistedAdapter(const GraphicsAdapterStrings& adapter);

// Vendor and renderer of a hidden OpenGL context; empty when no context can be
// made (no GUI application, no display, no OpenGL).
std::optional<GraphicsAdapterStrings> ReadGraphicsAdapterStrings();

// Replaces where the strings come from (tests); an empty function restores
// ReadGraphicsAdapterStrings.
void SetGraphicsAdapterSource(std::function<std::optional<GraphicsAdapterStrings>()> source);

// The start-up step: true when the user chose to cancel the start, so the
// program must end at once with exit code 0. When no OpenGL context can be
// made the check is skipped: nothing is shown or written.
bool CheckGraphicsAdapterBlacklist();
