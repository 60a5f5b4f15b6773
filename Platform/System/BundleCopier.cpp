/*
 * Splits the work into a slow recursive copy, which may fail midway, and quick renames that swap
 * the result in. Both working folders come from hiddenSibling and lie next to the destination,
 * because rename cannot cross file systems. Each return after a working folder is made also asks
 * for its removal.
 */
#include "Platform/System/BundleCopier.hpp"

#include "Platform/System/TreeRemoval.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace fs = std::filesystem;

namespace Platform {

namespace {

Error failure(const std::string &message)
{
    return Error{BundleCopier::domain, 1, message, {}};
}

std::optional<std::string> hiddenSibling(const fs::path &destination, const char *purpose)
{
    std::string pattern =
        (destination.parent_path() / ("." + destination.filename().string() + "." + purpose + "-XXXXXX"))
            .string();
    // mkdtemp makes the folder and fills in the six X in place, so pattern then holds the real
    // name, as in "/a/.X.app.old-" plus six characters. On failure errno is left for the caller's
    // message.
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    return pattern;
}

} // namespace

std::optional<Error> BundleCopier::copyIntoPlace(const std::string &source, const std::string &destination)
{
    const fs::path to = fs::path(destination).lexically_normal();
    const auto staging = hiddenSibling(to, "moving");
    if (!staging)
        return failure("Cannot make a folder beside " + to.string() + ": " + std::strerror(errno));
    const fs::path copy = fs::path(*staging) / to.filename();
    std::error_code ec;
    // Links are copied as links; following them would put their targets' contents into the copy.
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        TreeRemoval::remove(*staging);
        return failure("Cannot copy " + source + " to " + to.string() + ": " + ec.message());
    }
    std::optional<std::string> aside;
    // symlink_status looks at the name itself, so a dangling link also counts as existing and is
    // set aside.
    if (fs::exists(fs::symlink_status(to, ec))) {
        aside = hiddenSibling(to, "old");
        if (!aside || std::rename(to.c_str(), (fs::path(*aside) / to.filename()).c_str()) != 0) {
            // Taken before the removals below, which may change errno.
            const std::string reason = std::strerror(errno);
            TreeRemoval::remove(*staging);
            if (aside)
                TreeRemoval::remove(*aside);
            return failure("Cannot set the existing " + to.string() + " aside: " + reason);
        }
    }
    if (std::rename(copy.c_str(), to.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        if (aside)
            std::rename((fs::path(*aside) / to.filename()).c_str(), to.c_str());
        TreeRemoval::remove(*staging);
        if (aside)
            TreeRemoval::remove(*aside);
        return failure("Cannot move the copy into place: " + reason);
    }
    // The copy has been renamed out, so only the empty working folder is left here. Removal
    // results do not affect the success reported.
    TreeRemoval::remove(*staging);
    if (aside)
        TreeRemoval::remove(*aside);
    return std::nullopt;
}

} // namespace Platform
