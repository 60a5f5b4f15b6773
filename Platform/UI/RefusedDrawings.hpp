#pragma once
// The drawings refused before (crashed, still drawing at the time bound, past the memory limit,
// or no drawing at all), by the identity of their file as it was then (its device, inode, size
// and modification time) and the size asked, kept in the cache folder: a costly icon took its
// drawing program the whole time bound at every start. A file changed since, or another file in
// its place, is drawn again.

#include <filesystem>
#include <optional>
#include <string>

namespace Platform::RefusedDrawings {

// The file as it is now, drawn at that size; nullopt when it cannot be looked at.
std::optional<std::string> identityOf(const std::filesystem::path &file, int side);

bool refusedBefore(const std::string &identity);
void rememberRefusal(const std::string &identity);

} // namespace Platform::RefusedDrawings
