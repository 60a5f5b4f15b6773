/*
 * Runs the file helpers against real folders and files that each test creates: removal, quarantine
 * attributes, moves, sizes, listings, path comparison and the search for applications by bundle
 * identifier. Failures show in the return value and, where the caller passes one, in a
 * Platform::Error whose empty domain means that no error was set. Symbolic links recur throughout,
 * because most of these helpers must treat a link as an item of its own and not act on its target.
 */
#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/NSBundleEx.hpp"
#include "Client/Foundation/URLExtended.hpp"
#include "Client/Foundation/VDAppURLsForBundleIdentifier.hpp"
#include "Client/Foundation/VDFastFolderSize.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/ExtendedAttributes.hpp"
#include "Platform/System/MountId.hpp"
#include "Platform/System/Trash.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace OrvelleTest;
using Platform::ExtendedAttributes;

namespace {

TEST(DirectoryLocations, RemovalTreatsAMissingItemAsRemovedOnlyWhenAskedForTheError)
{
    const fs::path root = makeTemporaryFolder("remove");
    writeFile(root / "folder/inner/file", "x");
    // A regular file where the third case needs a folder. A path below it fails with ENOTDIR, and
    // unlike a plainly missing item that is reported as an error and not as already removed.
    writeFile(root / "plain", "x");
    struct Case {
        const char *name;
        fs::path path;
        bool withError;
        bool result;
        // Compared just in the cases that pass an error object.
        bool errorSet;
    };
    const std::vector<Case> cases = {
        {"missing, error asked", root / "missing", true, true, false},
        {"missing, no error asked", root / "missing", false, false, false},
        {"below a file (ENOTDIR)", root / "plain/child", true, false, true},
        {"folder with contents", root / "folder", true, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each case, so a domain set by an earlier failure cannot be mistaken for
        // this one's.
        Platform::Error error;
        EXPECT_EQ(DirectoryLocations::removeItemAtPath(c.path.string(), c.withError ? &error : nullptr),
                  c.result);
        if (c.withError) {
            EXPECT_EQ(!error.domain.empty(), c.errorSet) << error.domain;
        }
    }
    EXPECT_FALSE(fs::exists(root / "folder"));

    writeFile(root / "by URL/file", "x");
    EXPECT_TRUE(DirectoryLocations::removeItemAtURL((root / "by URL").string(), nullptr));
    EXPECT_FALSE(fs::exists(root / "by URL"));
}

TEST(DirectoryLocations, QuarantineIsReleasedBelowTheRootWithoutFollowingLinks)
{
    const fs::path root = makeTemporaryFolder("download");
    // Lies in a separate temporary folder, so the link made below is the one way to reach it from
    // the root.
    const fs::path outside = makeTemporaryFolder("outside") / "elsewhere.txt";
    writeFile(outside, "x");
    for (const char *file :
         {"Game.app/Contents/MacOS/game", ".hidden", "Game.app/Contents/.hidden-folder/file"})
        writeFile(root / file, "x");
    // Covers the root itself, a folder, a nested file, a hidden file and a file in a hidden
    // folder, so a walk that skips hidden entries or starts below the root would leave a flag
    // behind.
    const std::vector<fs::path> inside = {root, root / "Game.app", root / "Game.app/Contents/MacOS/game",
                                          root / ".hidden", root / "Game.app/Contents/.hidden-folder/file"};
    const Platform::Data flag{'0', '0', '8', '1'};
    for (const auto &path : inside)
        ASSERT_TRUE(ExtendedAttributes::set(path.string(), ExtendedAttributes::quarantineName, flag)) << path;
    // The link's target carries the flag as well. If the release followed the link, the flag would
    // be gone and the check on the outside file would fail.
    ASSERT_TRUE(ExtendedAttributes::set(outside.string(), ExtendedAttributes::quarantineName, flag));
    fs::create_symlink(outside, root / "link");

    // The result is the length of the attribute's value, here the four bytes of the flag. Once the
    // attribute is gone the same call gives -1.
    EXPECT_EQ(DirectoryLocations::getXAttr(ExtendedAttributes::quarantineName, root.string()), 4);
    Platform::Error error;
    EXPECT_TRUE(DirectoryLocations::releaseItemFromQuarantineAtRootURL(root.string(), &error));
    for (const auto &path : inside)
        EXPECT_FALSE(ExtendedAttributes::has(path.string(), ExtendedAttributes::quarantineName)) << path;
    EXPECT_TRUE(ExtendedAttributes::has(outside.string(), ExtendedAttributes::quarantineName));
    EXPECT_EQ(DirectoryLocations::getXAttr(ExtendedAttributes::quarantineName, root.string()), -1);
    // A path longer than 1,024 bytes is not looked at.
    errno = EIO;
    // The slash and 1024 letters make 1025 bytes, one over the limit.
    EXPECT_EQ(DirectoryLocations::getXAttr(ExtendedAttributes::quarantineName, "/" + std::string(1024, 'p')),
              -1);
    // errno held EIO before the call, so 0 shows that the call itself reset it.
    EXPECT_EQ(errno, 0);
}

TEST(DirectoryLocations, PrivilegedMoveAcceptsOnlyInstalledItemsGoingToTheTrash)
{
    const fs::path install = makeTemporaryFolder("install");
    writeFile(install / "Games/Old.app/Contents/Info.plist", "x");
    // A real file next to the install folder, so the case that names it cannot be refused merely
    // for a missing source.
    writeFile(install / "../outside.app", "x");
    const std::string trash = Platform::Trash::homeTrashFolder() + "/files";
    fs::create_directories(trash);
    // By its text, a path through this link lies inside the install folder, but it resolves to the
    // temporary folder. Refusing it takes a look at the resolved path and not just at the prefix.
    fs::create_symlink(fs::temp_directory_path(), install / "Games/escape");
    // Points at a program that does not exist, so asking for higher rights cannot succeed. The
    // successful move at the end must therefore work without them.
    const Platform::Privileges noPkexec("/nonexistent/pkexec");
    const std::string item = (install / "Games/Old.app").string();
    struct Case {
        const char *name;
        std::string source, destination;
    };
    // Each row breaks one rule. The source with \"..\" resolves to the valid item and is refused
    // all the same, so \"..\" is rejected in the path as written.
    const std::vector<Case> refused = {
        {"relative source", "Games/Old.app", trash + "/Old.app"},
        {"source with ..", (install / "Games/../Games/Old.app").string(), trash + "/Old.app"},
        {"source outside the install folder", (install.parent_path() / "outside.app").string(),
         trash + "/x.app"},
        {"source reached through a link out of it", (install / "Games/escape/outside.app").string(),
         trash + "/x"},
        {"destination outside a Trash", item, (install.parent_path() / "Old.app").string()},
        {"destination with ..", item, trash + "/../Old.app"},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        Platform::Error error;
        EXPECT_FALSE(DirectoryLocations::movePathWithForcedAuthentication(
            c.source, c.destination, install.string(), noPkexec, &error));
        EXPECT_EQ(error.domain, DirectoryLocations::trashErrorDomain);
        EXPECT_EQ(error.code, 401);
        // A refusal must leave the installed item in place. The later cases and the final move
        // still need it.
        EXPECT_TRUE(fs::exists(item));
    }
    // The ordinary Trash suffices here; no rights are asked for.
    Platform::Error error;
    EXPECT_TRUE(DirectoryLocations::movePathWithForcedAuthentication(item, trash + "/Old.app",
                                                                     install.string(), noPkexec, &error));
    EXPECT_FALSE(fs::exists(item));
}

TEST(DirectoryLocations, MoveCrossesFileSystemsByCopying)
{
    const fs::path source = makeTemporaryFolder("source");
    const auto shm = Platform::MountId::of("/dev/shm");
    // A rename works just within one file system. The test needs a writable /dev/shm on a
    // different mount from the source, and skips itself otherwise.
    if (!shm || shm == Platform::MountId::of(source) || access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second file system to move to";
    writeFile(source / "Games/Game.app/Contents/Info.plist", "plist");
    // The link is relative and stays valid after the move. It must arrive as a link, not as a copy
    // of the file it names.
    fs::create_symlink("Info.plist", source / "Games/Game.app/Contents/link");
    // The process id keeps test processes that run at the same time from sharing a target.
    const fs::path target = fs::path("/dev/shm") / ("orvelle-move-" + std::to_string(getpid()));
    Platform::Error error;
    ASSERT_TRUE(DirectoryLocations::moveItemAtPath(source.string(), target.string(), &error))
        << error.message;
    // A copy alone would leave the source behind, so this shows that the move also removed it.
    EXPECT_FALSE(fs::exists(source));
    EXPECT_EQ(readFile(target / "Games/Game.app/Contents/Info.plist"), "plist");
    EXPECT_TRUE(fs::is_symlink(target / "Games/Game.app/Contents/link"));
    // The target lies in /dev/shm and not in a temporary folder of the test, so it is removed
    // here.
    fs::remove_all(target);
}

TEST(DirectoryLocations, SizesListingsAndVolumes)
{
    const fs::path root = makeTemporaryFolder("sizes");
    writeFile(root / "a", std::string(1000, 'a'));
    writeFile(root / ".hidden/b", std::string(24, 'b'));
    const fs::path big = makeTemporaryFolder("big");
    // Reachable from the measured root through the link alone. Its 100000 bytes would push the
    // total past the upper bound below if the link were followed.
    writeFile(big / "huge", std::string(100000, 'h'));
    fs::create_symlink(big, root / "link"); // counted as itself, never followed

    const auto size = VDFastFolderSize(root.string());
    // 1000 + 24 = 1024 bytes, a sum that is reached only if the file in the hidden folder counts
    // too.
    EXPECT_GE(size, 1024u);
    EXPECT_LT(size, 100000u);
    EXPECT_EQ(size, DirectoryLocations::folderSizeAtPath(root.string()));
    EXPECT_EQ(DirectoryLocations::fastFolderSizeAtPath(std::nullopt), 0u);
    EXPECT_EQ(VDFastFolderSize((root / "missing").string()), 0u);

    // Starts at 99, so reading 0 afterwards shows that the call wrote the result for an empty
    // folder.
    std::uint64_t allocated = 99;
    EXPECT_TRUE(DirectoryLocations::getAllocatedSize(allocated, makeTemporaryFolder("empty").string()));
    EXPECT_EQ(allocated, 0u);
    Platform::Error error;
    EXPECT_FALSE(DirectoryLocations::getAllocatedSize(allocated, (root / "missing").string(), &error));
    EXPECT_FALSE(error.domain.empty());
    // A link takes no blocks of its own: its size counts instead.
    const fs::path plain = makeTemporaryFolder("plain"), linked = makeTemporaryFolder("linked");
    const std::string target(40, 't');
    fs::create_symlink(target, linked / "link");
    std::uint64_t plainSize = 0, linkedSize = 0;
    ASSERT_TRUE(DirectoryLocations::getAllocatedSize(plainSize, plain.string()));
    ASSERT_TRUE(DirectoryLocations::getAllocatedSize(linkedSize, linked.string()));
    // Both folders are otherwise alike, so the difference is what the link adds: at least 40, the
    // length of its target text. The target need not exist.
    EXPECT_GE(linkedSize - plainSize, target.size());

    // The order in which a directory yields its entries is not defined, so listings are sorted
    // before they are compared.
    const auto sorted = [](std::vector<std::string> items) {
        std::sort(items.begin(), items.end());
        return items;
    };
    // With both options set, the hidden folder's content is left out. The default call further
    // down does list it. In both listings the link appears as an item, and nothing behind it does.
    EXPECT_EQ(sorted(DirectoryLocations::filesInDirectoryURL(root.string(), {true, true})),
              (std::vector<std::string>{(root / "a").string(), (root / "link").string()}));
    EXPECT_EQ(sorted(DirectoryLocations::filesInDirectoryURL(root.string())),
              (std::vector<std::string>{(root / ".hidden/b").string(), (root / "a").string(),
                                        (root / "link").string()}));
    // The link leads to a folder but is not listed as one.
    EXPECT_EQ(DirectoryLocations::subdirsInDirectoryURL(root.string()),
              (std::vector<std::string>{(root / ".hidden").string()}));

    EXPECT_EQ(DirectoryLocations::volumeLocalizedNameAtPath(std::nullopt), "");
    EXPECT_FALSE(DirectoryLocations::volumeLocalizedNameAtPath(root.string()).empty());
    EXPECT_GT(DirectoryLocations::bytesFreeAtPath(root.string()).value_or(0), 0u);
    // No value, as opposed to 0, separates a path that cannot be examined from a full volume.
    EXPECT_EQ(DirectoryLocations::bytesFreeAtPath((root / "missing" / "deeper").string()), std::nullopt);
    EXPECT_FALSE(NSBundleEx::flushCacheForBundleAtPath(root.string()));
    if (const auto bundle = Platform::Bundle::open(root.string())) {
        EXPECT_FALSE(NSBundleEx::flushCache(*bundle));
    }
}

TEST(URLExtended, Comparisons)
{
    struct Case {
        const char *a, *b;
        bool equal;
    };
    // Scheme and host ignore case, the path does not. The query matters once both addresses name a
    // port, and an explicit 443 is not equal to an omitted port even for https.
    const std::vector<Case> cases = {
        {"https://Store.Example/x?a=1", "HTTPS://store.example/x?a=2", true}, // queries differ, no port
        {"https://store.example:443/x?a=1", "https://store.example:443/x?a=2", false},
        {"https://store.example:443/x?a=1", "https://store.example:443/x?a=1", true},
        {"https://store.example:443/x", "https://store.example/x", false},
        {"https://store.example/x", "https://store.example/X", false},
        {"http://store.example/x", "https://store.example/x", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(URLExtended::isEqualToURL(c.a, c.b), c.equal) << c.a << " vs " << c.b;

    const fs::path root = makeTemporaryFolder("urls");
    writeFile(root / "Games/file", "x");
    // The second path has a \"..\" step and a doubled slash, yet names the same file.
    EXPECT_TRUE(URLExtended::isEqualToFileURL((root / "Games/file").string(),
                                              (root / "Games/../Games//file").string()));
    EXPECT_FALSE(URLExtended::isEqualToFileURL((root / "Games/file").string(), (root / "missing").string()));
    EXPECT_EQ(URLExtended::parentDirName((root / "Games/file").string()), "Games");
    // The trailing slash is not a component of its own: removing two takes away c and b and leaves
    // /a.
    EXPECT_EQ(URLExtended::URLByDeletingPathComponents("/a/b/c/", 2), "/a");
    EXPECT_EQ(URLExtended::URLByReplacingPathExtensionWith("/a/b.dmg", "pdf"), "/a/b.pdf");
    EXPECT_EQ(URLExtended::URLByAppendingPathComponent1("/a", "b", "c"), "/a/b/c");
    EXPECT_TRUE(URLExtended::isInUserDirectory((Platform::StandardFolders::dataHome() / "x/y").string(),
                                               DirectoryLocations::SearchPathDirectory::ApplicationSupport));
    EXPECT_FALSE(URLExtended::isInTrash(root.string()));
}

TEST(VDAppURLsForBundleIdentifier, CopiesInTheTrashAndExcludedPathsAreNotFound)
{
    const fs::path apps = makeTemporaryFolder("apps");
    const fs::path trashed = apps / ".Trash/Game.app";
    // Both bundles in this test carry the same identifier, so just their location and the
    // exclusions decide which one is found.
    writeBundle(trashed, "com.example.game");
    EXPECT_EQ(VDAppURLsForBundleIdentifier("com.example.game", {{"/.trash/", 0}}, {apps.string()}),
              std::nullopt);

    writeBundle(apps / "Games/Game.app", "com.example.game");
    EXPECT_EQ(VDAppURLsForBundleIdentifier("com.example.game", {{"/.Trash/", 0}}, {apps.string()}),
              (std::vector<std::string>{(apps / "Games/Game.app").string()}));
    // The exclusion matches Game.app although it is written in capitals. With no bundle left, the
    // answer is no value and not an empty list.
    EXPECT_EQ(VDAppURLsForBundleIdentifier("com.example.game", {{"GAME.APP", 1}}, {apps.string()}),
              std::nullopt);
    EXPECT_EQ(VDAppURLsForBundleIdentifier(std::nullopt, {}, {apps.string()}), std::nullopt);
}

} // namespace
