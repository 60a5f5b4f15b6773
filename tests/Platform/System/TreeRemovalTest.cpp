// Deleting a tree never reaches into a file system mounted inside it, a bind mount of the same
// disk included, nor through a link: each such mount stays with what is on it and the folders
// that lead to it, everything else goes. The mounts are made in a private mount namespace of a
// child process.

#include "Platform/System/TreeRemoval.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/ChildProcess.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cerrno>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sys/mount.h>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;

namespace {

// Mounts `what` (a tmpfs when empty) on `point`, or ends the child saying why it cannot.
void mountOn(const fs::path &point, const fs::path &what = {})
{
    const int result = what.empty() ? mount("orvelle-test", point.c_str(), "tmpfs", 0, "size=64k")
                                    : mount(what.c_str(), point.c_str(), nullptr, MS_BIND, nullptr);
    if (result != 0)
        OrvelleTest::cannotMakeTheCaseHere("no mount can be made here: " + std::string(std::strerror(errno)));
}

} // namespace

TEST(TreeRemoval, KeepsWhatIsMountedInsideAndFollowsNoLink)
{
    const auto work = OrvelleTest::makeTemporaryFolder("removal");
    const auto theirs = work / "theirs"; // on the same disk as the tree
    struct Case {
        const char *name;
        // Makes the tree's mounts and links once the tree is there; answers what stays.
        std::function<std::vector<fs::path>(const fs::path &tree)> make;
    };
    const std::vector<Case> cases{
        {"a RAM disk inside",
         [](const fs::path &tree) -> std::vector<fs::path> {
             fs::create_directories(tree / "Data/mods");
             mountOn(tree / "Data/mods");
             writeFile(tree / "Data/mods/a.mod", "theirs");
             return {tree / "Data/mods"};
         }},
        {"a folder of the same disk bound inside, twice",
         [&](const fs::path &tree) -> std::vector<fs::path> {
             fs::create_directories(tree / "Saves");
             fs::create_directories(tree / "Data/deep/Saves");
             mountOn(tree / "Saves", theirs);
             mountOn(tree / "Data/deep/Saves", theirs);
             return {tree / "Saves", tree / "Data/deep/Saves"};
         }},
        {"a file bound inside",
         [&](const fs::path &tree) -> std::vector<fs::path> {
             writeFile(tree / "Data/settings", "the tree's");
             mountOn(tree / "Data/settings", theirs / "kept");
             return {tree / "Data/settings"};
         }},
        {"the tree itself a mount",
         [](const fs::path &tree) -> std::vector<fs::path> {
             mountOn(tree);
             writeFile(tree / "Data/mods/a.mod", "theirs");
             return {tree};
         }},
        {"links out of the tree",
         [&](const fs::path &tree) -> std::vector<fs::path> {
             fs::create_directories(tree / "Data");
             fs::create_directory_symlink(theirs, tree / "Data/link");
             fs::create_symlink(theirs / "kept", tree / "Data/file-link");
             return {};
         }},
    };
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        std::string wrong;
        for (const auto &c : cases) {
            writeFile(theirs / "kept", "theirs");
            const auto tree = work / c.name;
            fs::create_directories(tree);
            const auto stays = c.make(tree);
            writeFile(tree / "Data/ReadMe.txt", "goes");
            writeFile(tree / "Data/deep/deeper/file", "goes");
            const auto outcome = Platform::TreeRemoval::remove(tree);
            const auto note = [&](const std::string &what) {
                wrong += std::string(c.name) + ": " + what + "\n";
            };
            if (outcome.error)
                note(std::string("failed: ") + std::strerror(outcome.error));
            if (std::set(outcome.keptMounts.begin(), outcome.keptMounts.end()) !=
                std::set(stays.begin(), stays.end()))
                note("not the mounts that stay");
            if (readFile(theirs / "kept") != "theirs")
                note("a file outside the tree changed");
            for (const auto &mount : stays)
                if (!fs::exists(mount) || (fs::is_directory(mount) && fs::is_empty(mount)))
                    note(mount.string() + " lost what is on it");
            const bool treeStays = stays == std::vector<fs::path>{tree};
            if (!treeStays && (fs::exists(tree / "Data/ReadMe.txt") || fs::exists(tree / "Data/deep/deeper")))
                note("the rest stayed");
            if (stays.empty() && fs::exists(fs::symlink_status(tree)))
                note("the tree stayed");
        }
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// Each folder being emptied holds a descriptor: a tree deeper than the process may open fails
// with that cause, deletes nothing outside itself and leaves no descriptor open.
TEST(TreeRemoval, ATreeDeeperThanTheDescriptorsLeftFailsWithThatCause)
{
    const auto work = OrvelleTest::makeTemporaryFolder("removal");
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        const auto openDescriptors = [] {
            return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
        };
        fs::path deep = work / "tree";
        for (int level = 0; level < 96; ++level) {
            deep /= "d";
            writeFile(deep / "file", "goes");
        }
        writeFile(work / "beside", "stays");
        const rlimit limit{static_cast<rlim_t>(openDescriptors() + 32),
                           static_cast<rlim_t>(openDescriptors() + 32)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            OrvelleTest::cannotMakeTheCaseHere("the descriptor limit cannot be lowered");
        const auto before = openDescriptors();
        const auto outcome = Platform::TreeRemoval::remove(work / "tree");
        std::string wrong;
        if (outcome.error != EMFILE)
            wrong += std::string("failed with ") + std::strerror(outcome.error) + "\n";
        if (openDescriptors() != before)
            wrong += "descriptors left open\n";
        if (readFile(work / "beside") != "stays" || !fs::exists(work / "tree"))
            wrong += "deleted what it should not\n";
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}

// On an overlay whose layers lie on two file systems (xino=off) each file reports its layer's
// device, not its folder's; the tree is still on one mount and goes whole.
TEST(TreeRemoval, ATreeOnAnOverlayOfTwoFileSystemsGoesWhole)
{
    const auto work = OrvelleTest::makeTemporaryFolder("removal");
    const auto [status, said] = OrvelleTest::runInChild([&]() -> std::string {
        if (const auto why = OrvelleTest::enterPrivateMounts(); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        const auto home = work / "home";
        fs::create_directories(home);
        if (const auto why = OrvelleTest::mountOverlayOfTwoFileSystems(home, work / "layers"); !why.empty())
            OrvelleTest::cannotMakeTheCaseHere(why);
        writeFile(home / "Game/ReadMe.txt", "goes");
        writeFile(home / "Game/Data/deep/file", "goes");
        const auto outcome = Platform::TreeRemoval::remove(home / "Game", {.unlockFolders = true});
        std::string wrong;
        if (!outcome.complete())
            wrong += std::to_string(outcome.keptMounts.size()) + " kept as mounts, error " +
                     std::strerror(outcome.error) + "\n";
        if (fs::exists(home / "Game"))
            wrong += "the tree stayed\n";
        return wrong;
    });
    if (status == OrvelleTest::cannotMakeTheCase)
        GTEST_SKIP() << said;
    EXPECT_EQ(status, 0) << said;
}
