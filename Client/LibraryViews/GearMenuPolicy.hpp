#pragma once
// The gear menu above My Games: four switches of what the list shows, each a boolean
// setting, and "Add Your Own Game". Which entries are enabled depends on the view shown
// and, for the cloud and key-only switches, on being online and signed in. Needs no
// display.

#include <array>
#include <string>

struct GearMenuEntry {
    const char *title;       // English; looked up in "VDGameViewMenus"
    const char *defaultsKey; // empty for "Add Your Own Game"
};

namespace GearMenuPolicy {

inline constexpr std::array<GearMenuEntry, 5> entries = {{
    {"Show Cloud Games", "ShowCloudGames"},
    {"Show Key-Only Games", "ShowKeyOnlyGames"},
    {"Show Hidden Games", "ShowHiddenGames"},
    {"Show Incompatible Games", "ShowIncompatibleGames"},
    {"Add Your Own Game", ""},
}};

// Whether entry `index` of `entries` may be chosen now. currentView: the main window's
// view (1 is My Games).
bool isEnabled(std::size_t index, int currentView, bool online, bool signedIn);

} // namespace GearMenuPolicy
