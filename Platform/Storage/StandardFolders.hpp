#pragma once
// Where things live. Every path comes from $HOME and the XDG variables, read on each call,
// so a process (or a test) that changes them sees the new places at once.

#include "Platform/Core/Result.hpp"

#include <filesystem>
#include <sys/types.h>

namespace Platform::StandardFolders {

std::filesystem::path home();
// $XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path configHome();
// $XDG_DATA_HOME, else ~/.local/share: where application support data lives.
std::filesystem::path dataHome();
// $XDG_CACHE_HOME, else ~/.cache.
std::filesystem::path cacheHome();
// $XDG_STATE_HOME, else ~/.local/state: what outlives a run but is no data (logs).
std::filesystem::path stateHome();
// $XDG_RUNTIME_DIR, else a private (0700) folder of this user under the temp folder.
std::filesystem::path runtimeDir();
// $TMPDIR, else /tmp.
std::filesystem::path tempDir();
// The user-defaults domains: configHome()/Orvelle.
std::filesystem::path preferencesFolder();
// $HOME/Applications.
std::filesystem::path userApplicationsFolder();
// $ORVELLE_SYSTEM_APPLICATIONS, else /opt/Applications.
std::filesystem::path systemApplicationsFolder();
// Where disk images are extracted when nothing better is known: cacheHome()/orvelle/Volumes
// (never the runtime folder, a RAM file system too small for games).
std::filesystem::path volumesFolder();

// Creates the folder and its missing parents with the given mode; existing folders are
// left as they are. Fails when a part of the path exists and is not a folder.
Result<void> createFolderTree(const std::filesystem::path &folder, mode_t mode = 0755);

} // namespace Platform::StandardFolders
