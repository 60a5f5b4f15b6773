#pragma once
// Which chunk folders in a save folder belong to another version of the file being
// downloaded: "Game 1.1.dmg.dl" beside "Game 1.2.dmg" is one, "Game.Extra.zip.dl" or
// "Game 2.zip.dl" beside "Game.zip" is not. A name's version is its last separated part that
// reads as one ("1.2", "v3", "2.0b4", never a bare number); what comes before it is its stem.

#include <filesystem>
#include <string>

namespace Downloads::OtherVersions {

// A partial download untouched this long is given up (the library's rule as well).
inline constexpr double expirySeconds = 14 * 24 * 3600.0;

// True only when `folderName` is "<X>.dl" for an X with the same extension as `fileName`, a
// version of its own, and the stem of `fileName` (or all of it before the extension when it
// has no version), separators at their ends aside.
bool isOtherVersionFolder(const std::string &folderName, const std::string &fileName);

// A chunk folder holding a file (a chunk, the join, the manifest, the record, the lock) written
// at `cutoff` or later (seconds since 1970; the change time, which the server's dates given
// to chunks do not touch).
bool holdsRecentWork(const std::filesystem::path &folder, double cutoff);

} // namespace Downloads::OtherVersions
