#pragma once
// The program's own icons (its windows' "orvelle") in the toolkit's icon search path. The
// display's icon theme reads its folders once, in a thread, as soon as it is made; a folder
// added to the made theme waits for that read and then has the whole theme read again (about
// 10 ms of every start on two cores). A folder named before the toolkit starts is read with
// the others, once.

#include <filesystem>

typedef struct _GdkDisplay GdkDisplay;

namespace Platform {

// Call before the toolkit starts, while the process has one thread: the icons in
// dataFolder/"icons" are found as those of the system's data folders are. The environment of
// the programs this one starts stays as it was.
void addBundledIconFolder(const std::filesystem::path &dataFolder);

// Once the display is open: where the folder was not named before the toolkit started (the
// call above not made, or made after the list was read), its icons are added to the display's
// theme the slower way.
void findBundledIcons(GdkDisplay *display, const std::filesystem::path &dataFolder);

} // namespace Platform
