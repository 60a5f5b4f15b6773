/*
 * Answers a request to open an installer package with an Error that names the file without its
 * folder; nothing is read or started.
 */
#include "Platform/System/NoPackageInstaller.hpp"

#include <filesystem>

namespace Platform {

std::optional<Error> NoPackageInstaller::open(const std::string &packagePath)
{
    return Error{"PackageOpener", 1,
                 "\u201c" + std::filesystem::path(packagePath).filename().string() +
                     "\u201d is an installer package, and this system has no program that installs such packages.",
                 {}};
}

} // namespace Platform
