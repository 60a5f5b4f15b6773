/*
 * Works out the resources folder from the running program's location and remembers it under a
 * mutex until setPath replaces it.
 */
#include "Platform/Core/ResourceFolder.hpp"

#include <mutex>
#include <system_error>

namespace Platform::ResourceFolder {

namespace {

std::mutex mutex;
std::filesystem::path chosen;

std::filesystem::path bundleResources()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // /A/Contents/MacOS/App gives /A/Contents/Resources.
    return program.parent_path().parent_path() / "Resources";
}

} // namespace

std::filesystem::path path()
{
    std::lock_guard lock(mutex);
    // A failed lookup leaves this empty, so the next call tries again.
    if (chosen.empty())
        chosen = bundleResources();
    return chosen;
}

void setPath(const std::filesystem::path &folder)
{
    std::lock_guard lock(mutex);
    chosen = folder;
}

} // namespace Platform::ResourceFolder
