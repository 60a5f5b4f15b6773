#pragma once
// The application's resources folder: Contents/Resources of the bundle the running program
// lives in (Contents/MacOS/<program>). Tests point it at a fixture folder.

#include <filesystem>

namespace Platform::ResourceFolder {

std::filesystem::path path();

// Replaces the folder for the rest of the process; an empty path restores the bundle's.
void setPath(const std::filesystem::path &folder);

} // namespace Platform::ResourceFolder
