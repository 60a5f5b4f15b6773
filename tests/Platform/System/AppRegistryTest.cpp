/*
 * Checks how AppRegistry finds application bundles by identifier under a list of root folders.
 * Each test writes its bundles into temporary folders first and builds the registry afterwards, so
 * the folders are complete whenever the scan happens. The cases cover the order of the answers,
 * what a scan passes over, and roots that contain one another.
 */
#include "Platform/System/AppRegistry.hpp"

#include "Platform/System/Trash.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using OrvelleTest::writeBundle;
namespace fs = std::filesystem;

TEST(AppRegistry, FindsBundlesByIdentifierInRootOrder)
{
    const fs::path install = OrvelleTest::makeTemporaryFolder("install");
    const fs::path apps = OrvelleTest::makeTemporaryFolder("apps");
    writeBundle(install / "Games/Deep Game/Deep.app", "com.example.deep");
    writeBundle(apps / "Deep.app", "com.example.deep");
    writeBundle(apps / "Other.app", "com.example.other");
    writeBundle(apps / "lower.APP", "com.example.upper");

    // The third root does not exist; the registry must still answer from the other two.
    const AppRegistry registry({install.string(), apps.string(), "/nonexistent/Applications"});
    // The copy under install comes first because its root is listed first, although it lies two
    // folders deeper than the one in apps.
    EXPECT_EQ(registry.bundlePathsForIdentifier("com.example.deep"),
              (std::vector<std::string>{(install / "Games/Deep Game/Deep.app").string(),
                                        (apps / "Deep.app").string()}));
    EXPECT_EQ(registry.bundlePathForIdentifier("com.example.other"), (apps / "Other.app").string());
    EXPECT_EQ(registry.bundlePathForIdentifier("com.example.upper"), (apps / "lower.APP").string());
    EXPECT_FALSE(registry.bundlePathForIdentifier("com.example.none"));
    EXPECT_FALSE(registry.bundlePathForIdentifier(""));
}

TEST(AppRegistry, SkipsTrashNestedBundlesAndTooDeepFolders)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("apps");
    writeBundle(root / "Host.app", "com.example.host");
    writeBundle(root / "Host.app/Contents/PlugIns/Inner.app", "com.example.inner");
    writeBundle(root / "1/2/3/Deep.app", "com.example.deep");
    writeBundle(root / "1/2/3/4/Deeper.app", "com.example.deeper");
    const fs::path trashed = fs::path(Trash::homeTrashFolder()) / "files/Trashed.app";
    writeBundle(trashed, "com.example.trashed");

    // The depth counts the bundle itself: 1/2/3/Deep.app is the fourth level below the root and is
    // found, while 1/2/3/4/Deeper.app is the fifth and is not.
    const AppRegistry registry({root.string()}, 4);
    EXPECT_TRUE(registry.bundlePathForIdentifier("com.example.host"));
    EXPECT_FALSE(registry.bundlePathForIdentifier("com.example.inner"));
    EXPECT_TRUE(registry.bundlePathForIdentifier("com.example.deep"));
    EXPECT_FALSE(registry.bundlePathForIdentifier("com.example.deeper"));
    EXPECT_FALSE(AppRegistry({std::getenv("HOME")}, 8).bundlePathForIdentifier("com.example.trashed"));
    // Here the trash is the root itself, so skipping it only while descending from a parent folder
    // would not be enough.
    EXPECT_FALSE(AppRegistry({(fs::path(Trash::homeTrashFolder()) / "files").string()})
                     .bundlePathForIdentifier("com.example.trashed"));
}

TEST(AppRegistry, OverlappingRootsAnswerEachBundleOnce)
{
    const fs::path apps = OrvelleTest::makeTemporaryFolder("apps");
    writeBundle(apps / "Orvelle/Games/Game.app", "com.example.game");
    // The outer root reaches the same Game.app again through Orvelle, so the second find has to be
    // recognised as a repeat.
    const AppRegistry registry({(apps / "Orvelle").string(), apps.string()});
    EXPECT_EQ(registry.bundlePathsForIdentifier("com.example.game").size(), 1u);
}
