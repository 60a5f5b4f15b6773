#pragma once
// Programs a user may keep outside any bundle: a desktop entry (.desktop, run as its Exec
// line says), an AppImage, or another executable file (run directly, in its own folder).

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform::LocalProgram {

enum class Kind { None, DesktopEntry, AppImage, Executable };

// What the path holds; None for folders, unreadable or non-runnable files (a shared library
// among them, told by its header or its name, executable bit or not) and desktop entries that
// are not launchable applications.
Kind kindOf(const std::string &path);

// The entry's Name in the user's language for a desktop entry; empty for anything else.
std::string displayName(const std::string &path);

// The image file of a desktop entry's Icon to show at `side` pixels: a path as written, else
// the name looked up in the XDG data folders as icon themes do (a PNG of the hicolor theme of
// any of them at least that large, then its scalable drawing, then a smaller PNG, then the
// pixmaps folders), else beside the entry.
std::optional<std::string> iconFile(const std::string &path, int side);

// Starts a desktop entry as its Exec line says, the arguments passed as its files/URLs;
// answers the started process's id (0 when the launcher did not tell it).
std::optional<pid_t> launchDesktopEntry(const std::string &path, const std::vector<std::string> &arguments,
                                        Error *error);

// Runs the program with an argument vector in a session of its own (it outlives a closed
// terminal and our process group), in `folder` when one is given; answers its process id.
// The caller reaps the child.
std::optional<pid_t> spawnInOwnSession(const std::string &program, const std::vector<std::string> &arguments,
                                       const std::string &folder, Error *error);

} // namespace Platform::LocalProgram
