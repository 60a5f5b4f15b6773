/*
 * Builds the files that the installation tests work on and reads them back. makeBundle writes an
 * application through infoPlist and writeFile, makeImage packs a folder, and treeOf turns a folder
 * into sorted text that can be compared before and after a job. Nothing is kept between calls but
 * what lies on disk.
 */
#include "tests/Install/InstallFixtures.hpp"

#include "Platform/System/Task.hpp"
#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace InstallTest {

void writeFile(const fs::path &path, const std::string &text, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, and the mode comes last, so a file
    // can be written and then made read-only.
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

std::string infoPlist(const std::string &executable, const std::string &identifier, const std::string &minimumSystem)
{
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleExecutable</key><string>" +
                        executable + "</string><key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    if (!minimumSystem.empty())
        plist += "<key>LSMinimumSystemVersion</key><string>" + minimumSystem + "</string>";
    return plist + "</dict></plist>\n";
}

fs::path makeBundle(const fs::path &folder, const std::string &name, const std::string &identifier,
                    const std::string &script)
{
    const auto bundle = folder / (name + ".app");
    writeFile(bundle / "Contents/Info.plist", infoPlist(name, identifier));
    writeFile(bundle / "Contents/MacOS" / name, script, fs::perms(0755));
    return bundle;
}

fs::path makeImage(const fs::path &source, const std::string &fileName)
{
    const auto image = OrvelleTest::makeTemporaryFolder("image") / fileName;
    const auto result = MainRoad::makeIsoImage(source, image, "GAME");
    // A failed build is recorded and the path still returned.
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    return image;
}

bool setImmutable(const fs::path &file, bool immutable)
{
    // O_NOFOLLOW makes a link fail here, so the flag is not set on its target.
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first so that just one bit changes.
    bool set = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (set) {
        flags = immutable ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        set = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    close(fd);
    return set;
}

std::vector<std::string> treeOf(const fs::path &root)
{
    std::vector<std::string> lines;
    std::error_code error;
    // Linked folders are not entered, and an error ends the walk with the lines gathered so far.
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::string line = it->path().lexically_relative(root).string();
        // Links are tested first because is_regular_file would follow them.
        if (it->is_symlink())
            line += " -> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file()) {
            std::ifstream file(it->path());
            line += " = " + std::string(std::istreambuf_iterator<char>(file), {});
        }
        lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace InstallTest
