#pragma once
// The program's own light or dark look, set explicitly from the debug menu and kept in the
// user defaults ("VDDebugDarkMode"); without it the desktop's preference holds.

#include <optional>

inline constexpr const char *VDDebugDarkModeKey = "VDDebugDarkMode";

// True dark, false light, none: the desktop's.
std::optional<bool> VDExplicitDarkAppearance();
// Applies the explicit look, if any, to the toolkit's settings (at start).
void VDApplyAppearanceSetting();
// Dark unless the explicit look is dark already; stored and applied. Answers the new look.
bool VDToggleAppearanceSetting();
