/*
 * Compares URL texts and files, edits paths by component, and tells whether an item lies in a
 * standard folder or the Trash. URL comparison goes through split, while the path edits first drop
 * trailing slashes with trimmed so that the last component is a real name. The folder tests work
 * on resolved paths and look at the file system; the path edits are pure text.
 */
#include "Client/Foundation/URLExtended.hpp"

#include "Platform/System/Trash.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace URLExtended {

namespace {

// A part the URL lacks is an empty string; the fragment is not kept at all.
struct URLParts {
    std::string scheme, host, port, path, query;
};

URLParts split(const std::string &url)
{
    URLParts parts;
    std::string rest = url;
    if (const auto hash = rest.find('#'); hash != std::string::npos)
        rest.erase(hash);
    if (const auto colon = rest.find(':'); colon != std::string::npos && rest.find('/') > colon) {
        parts.scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (const auto question = rest.find('?'); question != std::string::npos) {
        parts.query = rest.substr(question + 1);
        rest.erase(question);
    }
    if (rest.starts_with("//")) {
        rest.erase(0, 2);
        const auto slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
        if (const auto at = authority.rfind('@'); at != std::string::npos)
            authority.erase(0, at + 1);
        const auto colon = authority.rfind(':');
        // A colon with a bracket after it belongs to an IPv6 host: "[::1]" has no port, "[::1]:80"
        // has port 80.
        if (colon != std::string::npos && authority.find(']', colon) == std::string::npos) {
            parts.port = authority.substr(colon + 1);
            authority.erase(colon);
        }
        parts.host = authority;
    }
    parts.path = rest;
    return parts;
}

bool equalIgnoringCase(const std::string &a, const std::string &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Without this "/a/b/" would end in an empty component and its parent would be "/a/b". The root
// "/" stays as it is.
std::string trimmed(const std::string &path)
{
    std::string result = path;
    while (result.size() > 1 && result.back() == '/')
        result.pop_back();
    return result;
}

} // namespace

bool isEqualToURL(const std::string &url, const std::string &other)
{
    if (url == other)
        return true;
    const URLParts a = split(url), b = split(other);
    if (!equalIgnoringCase(a.scheme, b.scheme) || !equalIgnoringCase(a.host, b.host) || a.path != b.path)
        return false;
    // Ports compare as text, so an explicit 80 differs from none. With no port on either side the
    // queries are not looked at.
    if (!a.port.empty() || !b.port.empty())
        return a.port == b.port && a.query == b.query;
    return true;
}

bool isEqualToFileURL(const std::string &path, const std::string &other)
{
    // stat follows links, and two hard links to one file count as equal.
    struct stat a, b;
    return stat(path.c_str(), &a) == 0 && stat(other.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

// "/a/b/" with "c" gives "/a/c". An absolute name replaces the whole path.
std::string URLByReplacingLastPathComponentWith(const std::string &path, const std::string &name)
{
    return (fs::path(trimmed(path)).parent_path() / name).string();
}

// The dot is added when the extension lacks it; an empty extension removes the old one.
std::string URLByReplacingPathExtensionWith(const std::string &path, const std::string &extension)
{
    return fs::path(trimmed(path)).replace_extension(extension).string();
}

std::string URLByAppendingPathComponent1(const std::string &path, const std::string &component1,
                                         const std::string &component2)
{
    return URLByAppendingPathComponents(path, {component1, component2});
}

// "/a/" with "b" and "c" gives "/a/b/c". An absolute component discards everything before it.
std::string URLByAppendingPathComponents(const std::string &path, const std::vector<std::string> &components)
{
    fs::path result(trimmed(path));
    for (const auto &component : components)
        result /= component;
    return result.string();
}

// Stops early at the root or when nothing is left: "/a/b/c" less 2 is "/a", and less 9 is "/".
std::string URLByDeletingPathComponents(const std::string &path, unsigned count)
{
    fs::path result(trimmed(path));
    for (unsigned i = 0; i < count && result.has_relative_path(); ++i)
        result = result.parent_path();
    return result.string();
}

bool isDirectory(const std::string &path)
{
    std::error_code ec;
    return fs::is_directory(path, ec);
}

bool isInDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind,
                   DirectoryLocations::SearchPathDomain domain)
{
    if (kind == DirectoryLocations::SearchPathDirectory::Trash)
        return Platform::Trash::isInTrash(path);
    const auto folder = DirectoryLocations::standardFolder(kind, domain);
    if (!folder)
        return false;
    std::error_code ec;
    const fs::path base = fs::canonical(*folder, ec);
    if (ec)
        return false;
    // The item need not exist, unlike the folder, which canonical requires.
    const fs::path item = fs::weakly_canonical(path, ec);
    if (ec)
        return false;
    // Compares whole components, so "/a/Apps2" is not inside "/a/Apps" as a text prefix test would
    // claim.
    auto i = item.begin();
    for (auto b = base.begin(); b != base.end(); ++b, ++i)
        if (i == item.end() || *i != *b)
            return false;
    return true;
}

bool isInUserDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind)
{
    return isInDirectory(path, kind, DirectoryLocations::SearchPathDomain::User);
}

bool isInLocalDirectory(const std::string &path, DirectoryLocations::SearchPathDirectory kind)
{
    return isInDirectory(path, kind, DirectoryLocations::SearchPathDomain::Local);
}

bool isInTrash(const std::string &path)
{
    return Platform::Trash::isInTrash(path);
}

std::string parentURL(const std::string &path)
{
    return URLByDeletingPathComponents(path, 1);
}

// "/a/b/c" gives "b"; an item directly under the root gives an empty string.
std::string parentDirName(const std::string &path)
{
    return fs::path(parentURL(path)).filename().string();
}

} // namespace URLExtended
