/*
 * Opens application folders, answers questions from their Info.plist and finds the bundle around
 * the running program. open tolerates an unreadable plist; openStrictly starts from open and then
 * reads the plist again under its own conditions. The main bundle is process-wide state behind a
 * mutex, filled either by the first mainBundle call or by setMainBundle.
 */
#include "Platform/System/Bundle.hpp"

#include "Platform/Storage/PropertyList.hpp"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace Platform {

namespace {

std::mutex mainBundleMutex;
// Needed beside the pointer because nullptr is a valid answer: it tells "not looked yet" from
// "looked and found none".
bool mainBundleKnown = false;
std::shared_ptr<const Bundle> mainBundleInstance;

} // namespace

std::optional<Bundle> Bundle::open(const std::string &path)
{
    std::error_code ec;
    if (path.empty() || !fs::is_directory(path, ec))
        return std::nullopt;
    std::string folder = path;
    // "/a/X.app//" becomes "/a/X.app", so appended paths get a single slash; the size test keeps
    // "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    Dictionary info;
    if (auto value = PropertyList::readFile(folder + "/Contents/Info.plist"); value && value->dictionary())
        info = std::move(*value->dictionary());
    return Bundle(std::move(folder), std::move(info));
}

Result<Bundle> Bundle::openStrictly(const std::string &path)
{
    auto bundle = open(path);
    if (!bundle)
        return Error{"Bundle", ENOTDIR, "\u201c" + path + "\u201d is no folder", {}};
    // open drops the reason for a failed read, so the file is read again here, with the size limit
    // and with the error passed on.
    auto info = PropertyList::readFile(bundle->infoPlistPath(), {.maximumBytes = maximumInfoBytes});
    if (!info)
        return info.error();
    if (!info->dictionary())
        return Error{"Bundle", EINVAL, "\u201c" + bundle->infoPlistPath() + "\u201d holds no dictionary", {}};
    // Replaces what open read without a limit: the caller must see the dictionary that passed
    // these checks.
    bundle->info_ = std::move(*info->dictionary());
    return std::move(*bundle);
}

std::optional<std::string> Bundle::stringForKey(const std::string &key) const
{
    const Value *value = find(info_, key);
    if (!value || !(value->isString() || value->isInteger() || value->isReal()))
        return std::nullopt;
    return value->stringValue();
}

std::optional<std::string> Bundle::executablePath() const
{
    const auto name = executableName();
    // The name must stay inside Contents/MacOS.
    if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." || *name == "..")
        return std::nullopt;
    return contentsPath() + "/MacOS/" + *name;
}

std::optional<std::string> Bundle::bundlePathForExecutable(const std::string &executablePath)
{
    // Works on the text of the path alone, without touching the disk. "/a/X.app/Contents/MacOS/x"
    // gives "/a/X.app"; "/a/X.app/Contents/MacOS/sub/x" gives nullopt, since the parent folder is
    // then "sub".
    const fs::path exe(executablePath);
    const fs::path macos = exe.parent_path();
    const fs::path contents = macos.parent_path();
    const fs::path bundle = contents.parent_path();
    if (exe.filename().empty() || macos.filename() != "MacOS" || contents.filename() != "Contents" ||
        bundle.extension() != ".app" || bundle.stem().empty())
        return std::nullopt;
    return bundle.string();
}

std::shared_ptr<const Bundle> Bundle::mainBundle()
{
    std::lock_guard lock(mainBundleMutex);
    if (!mainBundleKnown) {
        // Set before the lookup, so that a failed one is remembered as well and not repeated.
        mainBundleKnown = true;
        std::error_code ec;
        const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec) {
            if (const auto folder = bundlePathForExecutable(exe.string())) {
                if (auto bundle = open(*folder))
                    mainBundleInstance = std::make_shared<const Bundle>(std::move(*bundle));
            }
        }
    }
    return mainBundleInstance;
}

void Bundle::setMainBundle(std::shared_ptr<const Bundle> bundle)
{
    std::lock_guard lock(mainBundleMutex);
    // Marks even a nullptr as final; otherwise the next mainBundle call would look for itself and
    // overwrite it.
    mainBundleKnown = true;
    mainBundleInstance = std::move(bundle);
}

} // namespace Platform
