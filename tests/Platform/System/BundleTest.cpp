/*
 * Checks how Bundle reads an application folder: its Info.plist in XML and binary form, the paths
 * derived from it, and the process-wide main bundle. Most tests write a small bundle into a
 * temporary folder, open it with Bundle::open and query the result. An unreadable Info.plist still
 * gives a bundle, with an empty dictionary, whereas a path that is missing or is not a folder
 * gives none.
 */
#include "Platform/System/Bundle.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <plist/plist.h>

using namespace Platform;
using OrvelleTest::writeFile;
using OrvelleTest::writeInfoPlist;
namespace fs = std::filesystem;

TEST(Bundle, ReadsInfoPlistKeysAndPaths)
{
    const fs::path app = OrvelleTest::makeTemporaryFolder("bundle") / "Some Game.app";
    writeInfoPlist(app, "<key>CFBundleIdentifier</key><string>com.example.game</string>"
                        "<key>CFBundleExecutable</key><string>some-game</string>"
                        "<key>CFBundleShortVersionString</key><string>1.2</string>"
                        "<key>CFBundleVersion</key><integer>345</integer>"
                        "<key>LSMinimumSystemVersion</key><string>10.13</string>"
                        "<key>Flags</key><array><true/></array>");
    // The trailing slash must be dropped, because path() and the paths built from it are compared
    // without one.
    const auto bundle = Bundle::open(app.string() + "/");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->path(), app.string());
    EXPECT_EQ(bundle->identifier(), "com.example.game");
    EXPECT_EQ(bundle->shortVersion(), "1.2");
    // The plist holds this version as an integer; it is handed out as text. The array under Flags
    // below has no such text form and yields nullopt, just as an absent key does.
    EXPECT_EQ(bundle->version(), "345");
    EXPECT_EQ(bundle->minimumSystemVersion(), "10.13");
    EXPECT_EQ(bundle->stringForKey("Flags"), std::nullopt);
    EXPECT_EQ(bundle->stringForKey("Missing"), std::nullopt);
    EXPECT_EQ(bundle->executablePath(), app.string() + "/Contents/MacOS/some-game");
    EXPECT_EQ(bundle->resourcesPath(), app.string() + "/Contents/Resources");
}

TEST(Bundle, ReadsBinaryInfoPlist)
{
    const fs::path app = OrvelleTest::makeTemporaryFolder("bundle") / "Bin.app";
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "CFBundleIdentifier", plist_new_string("com.example.binary"));
    char *bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(dict, &bytes, &length);
    // Binary plists can contain zero bytes, so the string is built from an explicit length. It is
    // a copy, which lets the buffer from plist_to_bin be freed right after. The dictionary owns
    // the string node set into it, so freeing the dictionary releases both.
    writeFile(app / "Contents/Info.plist", std::string(bytes, length));
    std::free(bytes);
    plist_free(dict);
    EXPECT_EQ(Bundle::open(app)->identifier(), "com.example.binary");
}

TEST(Bundle, ToleratesMissingOrBrokenInfoPlist)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("bundle");
    fs::create_directories(folder / "Bare.app");
    writeFile(folder / "Broken.app/Contents/Info.plist", "<plist><dict><key>CFBundle");
    // Appended to Contents/MacOS this name would lead to Escape.app/evil, which is still inside
    // the bundle but outside the executables folder; executablePath must give nothing for it.
    writeInfoPlist(folder / "Escape.app", "<key>CFBundleExecutable</key><string>../../evil</string>");
    for (const char *name : {"Bare.app", "Broken.app"}) {
        const auto bundle = Bundle::open(folder / name);
        ASSERT_TRUE(bundle) << name;
        EXPECT_TRUE(bundle->infoDictionary().empty());
        EXPECT_FALSE(bundle->executablePath());
    }
    EXPECT_FALSE(Bundle::open(folder / "Escape.app")->executablePath());
    EXPECT_FALSE(Bundle::open(folder / "Missing.app"));
    writeFile(folder / "File.app", "not a folder");
    EXPECT_FALSE(Bundle::open(folder / "File.app"));
}

TEST(Bundle, FindsTheBundleOfAnExecutable)
{
    // The test creates none of these paths, so the answer has to come from the text alone. The
    // executable must sit directly in Contents/MacOS of a folder ending in .app with a name before
    // the extension, and with nested bundles the innermost one is the answer.
    const struct {
        std::string executable;
        std::optional<std::string> bundle;
    } cases[] = {
        {"/opt/Orvelle.app/Contents/MacOS/orvelle", "/opt/Orvelle.app"},
        {"/a/Orvelle.app/Contents/PlugIns/Orvelle Helper.app/Contents/MacOS/orvelle-helper",
         "/a/Orvelle.app/Contents/PlugIns/Orvelle Helper.app"},
        {"/usr/bin/orvelle", std::nullopt},
        {"/opt/Orvelle/Contents/MacOS/orvelle", std::nullopt},
        {"/opt/Orvelle.app/Contents/bin/orvelle", std::nullopt},
        {"/opt/.app/Contents/MacOS/x", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Bundle::bundlePathForExecutable(c.executable), c.bundle) << c.executable;
}

TEST(Bundle, MainBundleIsNoneOutsideABundleAndCanBeSet)
{
    EXPECT_EQ(Bundle::mainBundle(), nullptr); // test programs do not run from a bundle
    const fs::path app = OrvelleTest::makeTemporaryFolder("bundle") / "Main.app";
    OrvelleTest::writeBundle(app, "net.example.main");
    Bundle::setMainBundle(std::make_shared<const Bundle>(*Bundle::open(app)));
    ASSERT_NE(Bundle::mainBundle(), nullptr);
    EXPECT_EQ(Bundle::mainBundle()->identifier(), "net.example.main");
    // The main bundle is shared by the whole process, so it is cleared again; otherwise later
    // tests in this program would see Main.app.
    Bundle::setMainBundle(nullptr);
    EXPECT_EQ(Bundle::mainBundle(), nullptr);
}
