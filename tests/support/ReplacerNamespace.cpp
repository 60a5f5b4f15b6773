/*
 * Builds a folder tree under /tmp that stands in for the replacer's destination folders, and runs
 * commands with it bind-mounted over them. The constructor asks the program for its destinations
 * and prepares one folder per mount point; commandLine turns that list into a shell script run
 * under unshare. The mounts exist only inside each command's namespace, so the test reaches the
 * same files through outside(), and the destructor has just the tree to delete.
 */
#include "tests/support/ReplacerNamespace.hpp"

#include "tests/support/RunProgram.hpp"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

namespace OrvelleTest {

// A quote cannot be escaped within single quotes, so each one closes the string, adds an escaped
// quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuoted(const std::string &word)
{
    std::string quoted = "'";
    for (char c : word)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

fs::path ReplacerNamespace::replaceProgram()
{
    return fs::path(ORVELLE_BUILD_APP_DIR) / "Contents/MacOS/orvelle-replace";
}

std::string ReplacerNamespace::unavailableReason()
{
    if (geteuid() != 0)
        return "the replacer runs as root in a private mount namespace: needs root";
    if (!fs::exists(replaceProgram()))
        return "orvelle-replace is not built";
    // Tries it for real, since root in a container may still be refused a mount namespace.
    if (runProgram({"unshare", "-m", "true"}, nullptr, nullptr) != 0)
        return "no private mount namespace can be made here";
    return {};
}

ReplacerNamespace::ReplacerNamespace()
{
    std::string output;
    if (runProgram({replaceProgram().string(), "destinations"}, &output, nullptr) != 0)
        throw std::runtime_error("orvelle-replace names no destinations");
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            destinations_.emplace_back(line);

    // Under /tmp itself, so that a test's unprivileged process can reach it too.
    std::string pattern = "/tmp/orvelle-replacer-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make the namespace's folder");
    root_ = pattern;
    // mkdtemp makes the folder 0700, which would shut out the unprivileged processes.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    for (const auto &destination : destinations_) {
        const fs::path folder = destination.parent_path();
        // Asks only about the mounts made so far: a folder at or below an earlier mount point gets
        // none of its own.
        if (!outside(folder).empty())
            continue;
        fs::path point = folder;
        std::error_code ec;
        // A mount point must exist, so this climbs to the nearest existing folder. For /opt/a/b
        // with only /opt there, the point is /opt and a/b is created inside the test's m0.
        while (!fs::is_directory(point, ec) && point.has_relative_path())
            point = point.parent_path();
        const fs::path mine = root_ / ("m" + std::to_string(mounts_.size()));
        mounts_.push_back({mine, point});
        fs::create_directories(mine / folder.lexically_relative(point));
        // From the deepest folder up to the mount's own, since the umask may have narrowed what
        // create_directories made.
        for (fs::path p = mine / folder.lexically_relative(point);; p = p.parent_path()) {
            fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
            if (p == mine)
                break;
        }
    }
}

ReplacerNamespace::~ReplacerNamespace()
{
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path ReplacerNamespace::outside(const fs::path &inside) const
{
    for (const auto &mount : mounts_) {
        // A path beside or above the point gives a relative path starting with "..", and the point
        // itself gives ".". When no mount covers the path the answer is empty, which the
        // constructor relies on.
        const fs::path relative = inside.lexically_relative(mount.point);
        if (!relative.empty() && *relative.begin() != "..")
            return relative == "." ? mount.folder : mount.folder / relative;
    }
    return {};
}

fs::path ReplacerNamespace::folderOf(uid_t user, const std::string &name) const
{
    const fs::path folder = root_ / name;
    fs::create_directory(folder);
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    if (chown(folder.c_str(), user, user) != 0)
        throw std::runtime_error("cannot give " + folder.string() + " to its user");
    return folder;
}

std::vector<std::string> ReplacerNamespace::commandLine(const std::vector<std::string> &command) const
{
    std::string script;
    for (const auto &mount : mounts_)
        script += "mount --bind " + shellQuoted(mount.folder.string()) + " " + shellQuoted(mount.point.string()) +
                  " || exit 96\n";
    script += "exec \"$@\"\n";
    // Private propagation keeps the mounts from the machine. The last "sh" fills $0, so the
    // command's words start at $1 and reach exec unsplit; a failed mount ends with status 96
    // before the command starts.
    std::vector<std::string> words{"unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"};
    words.insert(words.end(), command.begin(), command.end());
    return words;
}

int ReplacerNamespace::run(const std::vector<std::string> &command, std::string *errors,
                           std::string *output) const
{
    return runProgram(commandLine(command), output, errors);
}

} // namespace OrvelleTest
