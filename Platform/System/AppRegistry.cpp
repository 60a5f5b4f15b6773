/*
 * Walks each root folder for "*.app" directories and compares the identifier of each opened bundle
 * with the one asked for. Nothing is cached: every query scans the disk again, and the single-path
 * lookup is the first result of the full scan.
 */
#include "Platform/System/AppRegistry.hpp"

#include "Platform/System/Bundle.hpp"
#include "Platform/System/DirectoryWalker.hpp"
#include "Platform/System/Trash.hpp"

#include <cctype>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// Ignores case and wants a name before the extension: "Game.APP" passes, a folder named just
// ".app" does not.
bool hasAppExtension(const std::string &path)
{
    if (path.size() < 5)
        return false;
    std::string ext = path.substr(path.size() - 4);
    for (char &c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".app" && path[path.size() - 5] != '/';
}

} // namespace

AppRegistry::AppRegistry(std::vector<std::string> roots, int maxDepth)
    : roots_(std::move(roots)), maxDepth_(maxDepth)
{
}

std::vector<std::string> AppRegistry::bundlePathsForIdentifier(const std::string &identifier) const
{
    std::vector<std::string> found;
    if (identifier.empty())
        return found;
    // Roots may overlap (the install folder inside ~/Applications): each bundle counts once.
    std::set<std::string> seen;
    for (const std::string &root : roots_) {
        if (root.empty() || Trash::isInTrash(root))
            continue;
        DirectoryWalker::walk(root, [&](const DirectoryWalker::Entry &entry) {
            using Action = DirectoryWalker::Action;
            if (entry.kind != DirectoryWalker::Kind::Directory)
                return Action::Continue;
            // Tested before the depth, so with maxDepth_ 5 a bundle at depth 5 is still found
            // while a plain folder there is not entered.
            if (!hasAppExtension(entry.path))
                return entry.depth < maxDepth_ && !Trash::isInTrash(entry.path) ? Action::Continue
                                                                                : Action::SkipChildren;
            const auto bundle = Bundle::open(entry.path);
            if (bundle && bundle->identifier() == identifier && !Trash::isInTrash(entry.path)) {
                std::error_code ec;
                // The resolved path is the key, so a bundle reached by two routes matches itself;
                // if resolving fails, the path as walked serves. Callers get the walked path, not
                // the resolved one.
                const std::string key = fs::canonical(entry.path, ec).string();
                if (seen.insert(ec ? entry.path : key).second)
                    found.push_back(entry.path);
            }
            // Applies to a bundle with another identifier too, which keeps nested bundles out.
            return Action::SkipChildren;
        });
    }
    return found;
}

std::optional<std::string> AppRegistry::bundlePathForIdentifier(const std::string &identifier) const
{
    auto paths = bundlePathsForIdentifier(identifier);
    if (paths.empty())
        return std::nullopt;
    return paths.front();
}

} // namespace Platform
