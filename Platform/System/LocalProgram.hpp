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

// What the path holds; None for folders, unreadable or non-runnable files and desktop
// entries that are not launchable applications.
Kind kindOf(const std::string &path);

// The entry's Name in the user's language for a desktop entry; empty for anything else.
std::string displayName(const std::string &path);

// Starts the program with the arguments (a desktop entry passes them as its files/URLs);
// answers the started process's id. A program that ended at once may answer 0.
std::optional<pid_t> launch(const std::string &path, const std::vector<std::string> &arguments, Error *error);

} // namespace Platform::LocalProgram
