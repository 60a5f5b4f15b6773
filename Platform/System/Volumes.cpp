/*
 * Answers questions about the file system behind a path. The mount lookup resolves the path, reads
 * this process's own mount table and picks the deepest mount point that contains it; the display
 * name is cut from that result. Free space and the read-only and network tests skip the table and
 * ask statvfs or GIO directly. Nothing is kept between calls, so they can come in any order.
 */
#include "Platform/System/Volumes.hpp"

#include "Platform/System/SystemError.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gio/gio.h>
#include <sstream>
#include <sys/statvfs.h>
#include <vector>

namespace Platform {

namespace {

// mountinfo escapes blanks, tabs, newlines and backslashes as octal "\ooo".
std::string unescapeOctal(const std::string &field)
{
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string::npos) {
                // "\040" gives the digits "040", which is 32, a blank; i moves 3 on and the loop's
                // own step passes the last digit.
                out += static_cast<char>(std::stoi(digits, nullptr, 8));
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

bool isUnder(const std::string &path, const std::string &mountPoint)
{
    // "/" already ends in the separator, so the test below would look one character too far: in
    // "/home" it would find 'h' instead of '/'.
    if (mountPoint == "/")
        return !path.empty() && path.front() == '/';
    // The character after the prefix must be a slash: "/mnt/a" holds "/mnt/a/x" but not "/mnt/ab".
    return path == mountPoint ||
           (path.size() > mountPoint.size() && path.compare(0, mountPoint.size(), mountPoint) == 0 &&
            path[mountPoint.size()] == '/');
}

std::string resolve(const std::string &path)
{
    std::error_code ec;
    // The weak form accepts a path whose last parts do not exist yet: links are resolved in the
    // part that does, and the rest is only normalized.
    auto resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    return ec ? std::string() : resolved.string();
}

} // namespace

std::optional<Volumes::Mount> Volumes::mountIn(const std::string &mountinfo, const std::string &resolvedPath)
{
    std::optional<Mount> best;
    std::istringstream lines(mountinfo);
    std::string line;
    while (std::getline(lines, line)) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string f; fields >> f;)
            parts.push_back(f);
        if (parts.size() < 7)
            continue;
        // The optional fields vary in number and may be absent, so the "-" is searched for from
        // index 6. With one of them, as in "36 35 98:0 / /mnt/a rw shared:1 - ext4 /dev/sda1 rw",
        // dash is 7, the type is at 8 and the source at 9.
        std::size_t dash = 6;
        while (dash < parts.size() && parts[dash] != "-")
            ++dash;
        // Also catches a line without any "-", where dash has run to parts.size().
        if (dash + 2 >= parts.size())
            continue;
        Mount mount{unescapeOctal(parts[4]), unescapeOctal(parts[dash + 2]), parts[dash + 1]};
        // Later mounts shadow earlier ones on the same point, so ties go to the later line.
        if (isUnder(resolvedPath, mount.mountPoint) &&
            (!best || mount.mountPoint.size() >= best->mountPoint.size()))
            best = std::move(mount);
    }
    return best;
}

std::optional<Volumes::Mount> Volumes::mountOf(const std::string &path)
{
    if (path.empty())
        return std::nullopt;
    const std::string resolved = resolve(path);
    if (resolved.empty())
        return std::nullopt;
    std::ifstream file("/proc/self/mountinfo");
    if (!file)
        return std::nullopt;
    std::stringstream text;
    text << file.rdbuf();
    return mountIn(text.str(), resolved);
}

std::string Volumes::displayName(const std::string &path)
{
    const auto mount = mountOf(path);
    if (!mount)
        return {};
    if (mount->mountPoint == "/")
        return "Filesystem root";
    return std::filesystem::path(mount->mountPoint).filename().string();
}

std::optional<std::uint64_t> Volumes::freeBytes(const std::string &path, Error *error)
{
    struct statvfs info;
    if (statvfs(path.c_str(), &info) != 0) {
        SystemError::report(error,
                            SystemError::fromErrno(domain, errno, "Cannot read free space of " + path, path));
        return std::nullopt;
    }
    // f_bavail counts blocks of f_frsize bytes: 1000 blocks of 4096 are 4,096,000 bytes. The cast
    // comes first so that the product is computed in 64 bits.
    return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

bool Volumes::isReadOnly(const std::string &path)
{
    struct statvfs info;
    return statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

bool Volumes::isNetworkVolume(const std::string &path)
{
    GFile *file = g_file_new_for_path(path.c_str());
    GFileInfo *info =
        g_file_query_filesystem_info(file, G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE, nullptr, nullptr);
    // A failed query leaves info null and answers false, the same as a local file system.
    const bool remote = info && g_file_info_get_attribute_boolean(info, G_FILE_ATTRIBUTE_FILESYSTEM_REMOTE);
    if (info)
        g_object_unref(info);
    g_object_unref(file);
    return remote;
}

} // namespace Platform
