// The helper's smaller rules: its command line, build date, install rule, login item and
// the store's addresses.

#include "Client/Helper/LoginItems.hpp"
#include "Client/Helper/OVLHelperCommandLine.hpp"
#include "Client/Helper/OVLHelperInstaller.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLStoreSite.hpp"
#include "Client/Helper/Orvelle_HelperAppDelegate.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/AutostartEntry.hpp"
#include "tests/Helper/ScopedHome.hpp"

#include <filesystem>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

// The installed version is replaced when it is empty, dotted or a lower number than the helper's
// own. Equal builds are left alone, so 120 over 120 gives false.
TEST(HelperInstallRule, ReplacesMissingDottedAndOlderCopies)
{
    struct Case {
        const char *own;
        const char *installed;
        bool replace;
    };
    // A dot alone decides: 2.7.53 is replaced by 275 although its digits run together, 2753, would
    // be the larger number.
    const Case cases[] = {
        {"119", "1.2", true},  {"119", "120", false}, {"121", "120", true},
        {"120", "120", false}, {"120", "", true},     {"275", "2.7.53", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OVLInstalledHelperNeedsUpdate(c.own, c.installed), c.replace)
            << c.own << " over " << c.installed;
}

// Applies the rule to real bundles. The executable's text serves as a marker, which tells whether
// a copy took place even when the versions agree.
TEST(HelperInstallRule, CopiesTheBundleOnlyWhenTheRuleSaysSo)
{
    HelperTest::ScopedHome home;
    // Writes over an existing bundle at the same path, so the installed copy can be given a new
    // version and marker between calls.
    auto makeBundle = [](const fs::path &path, const std::string &version, const std::string &marker) {
        fs::create_directories(path / "Contents" / "MacOS");
        std::ofstream(path / "Contents" / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>"
            << version
            << "</string><key>CFBundleExecutable</key><string>orvelle-helper</string></dict></plist>";
        std::ofstream(path / "Contents" / "MacOS" / "orvelle-helper") << marker;
    };
    const fs::path shipped = home.path() / "Orvelle.app/Contents/PlugIns/Orvelle Helper.app";
    const fs::path helperFolder = Platform::StandardFolders::dataHome() / "OrvelleNet/Helper";
    const fs::path installed = helperFolder / "Orvelle Helper.app";
    const fs::path legacy = helperFolder / OVLLegacyHelperBundleName;
    makeBundle(shipped, "120", "new");

    // Reads the file anew at each call and gives an empty string when nothing is installed.
    auto marker = [&] {
        std::ifstream in(installed / "Contents/MacOS/orvelle-helper");
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const auto first = OVLCopyAppToInstallLocation(shipped.string());
    ASSERT_TRUE(first);
    EXPECT_EQ(fs::path(*first).filename(), "Orvelle Helper.app");
    EXPECT_EQ(marker(), "new");

    makeBundle(installed, "121", "newer");
    // The call succeeds without copying, so a returned path means that a usable helper is in
    // place, not that it was just replaced.
    EXPECT_TRUE(OVLCopyAppToInstallLocation(shipped.string()));
    EXPECT_EQ(marker(), "newer");
    // Same version as the shipped bundle but another marker: the marker must survive, as equal
    // builds are not copied.
    makeBundle(installed, "120", "same build");
    EXPECT_TRUE(OVLCopyAppToInstallLocation(shipped.string()));
    EXPECT_EQ(marker(), "same build");

    makeBundle(installed, "1.2", "dotted");
    // Put in place only now, so its disappearance below belongs to the call that also replaces the
    // dotted copy.
    makeBundle(legacy, "1", "legacy");
    EXPECT_TRUE(OVLCopyAppToInstallLocation(shipped.string()));
    EXPECT_EQ(marker(), "new");
    EXPECT_FALSE(fs::exists(legacy));
}

// A value is the argument after its option, blanks included. An option that comes last has no
// value and leaves its field unset.
TEST(HelperCommandLine, ReadsSingleDashOptions)
{
    const auto line =
        OVLHelperCommandLine::parse({"helper", "-command", "startWithPath", "-apppath", "/a b/O.app"});
    EXPECT_EQ(line.command, "startWithPath");
    EXPECT_EQ(line.appPath, "/a b/O.app");
    const auto none = OVLHelperCommandLine::parse({"helper", "-command"});
    EXPECT_FALSE(none.command);
    EXPECT_FALSE(none.appPath);
}

// The compiler pads a one-digit day with a second blank, as in "Nov  2 2026", so the parser has to
// accept both blanks.
TEST(HelperBuildDate, ParsesTheCompilerDate)
{
    // The date stands for midnight in local time; an expected value built in UTC would fail in
    // other time zones.
    GDateTime *expected = g_date_time_new_local(2026, 11, 2, 0, 0, 0);
    EXPECT_EQ(OVLParseBuildDate("Nov  2 2026"), static_cast<double>(g_date_time_to_unix(expected)));
    g_date_time_unref(expected);
    // An unknown month and plain garbage both give 0, so callers can take 0 as no date.
    EXPECT_EQ(OVLParseBuildDate("Foo  2 2026"), 0);
    EXPECT_EQ(OVLParseBuildDate("garbage"), 0);
    // The date of this very build must parse too; 1.7e9 seconds falls in November 2023.
    EXPECT_GT(OVLParseBuildDate(__DATE__), 1.7e9);
}

// The address is reduced to scheme, host and port: the host becomes lower case, the port stays and
// the final slash goes. Paths are then added to that origin.
TEST(HelperStoreSite, DerivesOriginsAndSafeAddresses)
{
    const auto site = OVLStoreSite::fromAddress("http://Store.Example:8080/");
    ASSERT_TRUE(site);
    // Both schemes are accepted whichever one the address used, with http first; the https address
    // further down gives http at the front as well.
    EXPECT_EQ(site->acceptedOrigins(),
              (std::vector<std::string>{"http://store.example:8080", "https://store.example:8080"}));
    EXPECT_EQ(site->urlForPath("/promo/a.png"), "http://store.example:8080/promo/a.png");
    // Only a path with a single leading slash passes. Two slashes, or a slash and a backslash, can
    // be read by a browser as the start of another host, and a line break has no place in an
    // address.
    for (const char *bad :
         {"", "promo.png", "//evil.example/a.png", "/\\evil.example", "/a\nb", "http://x/a"})
        EXPECT_FALSE(site->urlForPath(bad)) << bad;
    const auto plain = OVLStoreSite::fromAddress("https://store.example");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->acceptedOrigins().front(), "http://store.example");
    EXPECT_FALSE(OVLStoreSite::fromAddress("ftp://store.example"));
    EXPECT_FALSE(OVLStoreSite::fromAddress("not an address"));

    // Over https but for a site on this machine, which keeps its own scheme.
    const std::pair<const char *, const char *> secure[] = {
        {"http://Store.Example:8080/", "https://store.example:8080/p.png"},
        {"https://store.example", "https://store.example/p.png"},
        {"http://127.0.0.1:4711", "http://127.0.0.1:4711/p.png"},
        {"http://localhost:4711", "http://localhost:4711/p.png"},
        {"http://[::1]:4711", "http://[::1]:4711/p.png"},
        {"http://127.0.0.1.example.com", "https://127.0.0.1.example.com/p.png"},
    };
    for (const auto &[address, expected] : secure)
        EXPECT_EQ(OVLStoreSite::fromAddress(address)->secureUrlForPath("/p.png"), expected) << address;
    // The https form refuses the same kind of path as urlForPath does.
    EXPECT_FALSE(site->secureUrlForPath("//evil.example/p.png"));
}

// gtest builds a new fixture for each test, so each one starts with its own home and no entry left
// by another.
class LoginItemsTest : public ::testing::Test {
  protected:
    fs::path entry() const { return Platform::AutostartEntry::pathFor(OVLAutostartName); }
    // Writes the entry by hand, without LoginItems, so a test can set up states that
    // addAppToLoginItems does not produce. The extra lines land in the same group as Exec.
    void writeEntry(const std::string &exec, const std::string &extra = "")
    {
        fs::create_directories(entry().parent_path());
        std::ofstream(entry()) << "[Desktop Entry]\nType=Application\nName=Orvelle Helper\nExec=" << exec
                               << "\n"
                               << extra;
    }
    HelperTest::ScopedHome home_;
};

// An entry counts only when it is enabled and its Exec names this very helper. Each later step
// breaks one of these conditions and keeps the other.
TEST_F(LoginItemsTest, FoundOnlyWhenEnabledAndStartingThisHelper)
{
    const std::string helper =
        (home_.path() / "data/OrvelleNet/Helper/Orvelle Helper.app/Contents/MacOS/orvelle-helper").string();
    const LoginItems items(helper);
    EXPECT_FALSE(items.appPathFoundInLoginItems());
    items.addAppToLoginItems();
    EXPECT_TRUE(items.appPathFoundInLoginItems());

    // Exec is right here, so the Hidden key alone must make the entry count as absent; the GNOME
    // key below does the same.
    writeEntry(Platform::DesktopEntry::execLine({helper}), "Hidden=true\n");
    EXPECT_FALSE(items.appPathFoundInLoginItems());
    writeEntry(Platform::DesktopEntry::execLine({helper}), "X-GNOME-Autostart-enabled=false\n");
    EXPECT_FALSE(items.appPathFoundInLoginItems());
    // Another copy of the helper (the one inside the application) is not this one.
    writeEntry(Platform::DesktopEntry::execLine(
        {"/opt/Orvelle.app/Contents/PlugIns/Orvelle Helper.app/Contents/MacOS/orvelle-helper"}));
    EXPECT_FALSE(items.appPathFoundInLoginItems());
}

// The first delete runs with no entry at all and must simply return; the second has ours, the
// legacy one and a stranger's to tell apart.
TEST_F(LoginItemsTest, DeleteRemovesOursAndTheLegacyEntryAndToleratesNone)
{
    const LoginItems items("/x/orvelle-helper");
    items.deleteAppFromLoginItems();
    // Also creates the autostart folder, without which the two files written by hand below could
    // not be opened.
    items.addAppToLoginItems();
    const fs::path legacy = Platform::AutostartEntry::pathFor(OVLLegacyAutostartName);
    std::ofstream(legacy) << "[Desktop Entry]\nType=Application\nName=Old\nExec=/old\n";
    const fs::path other = Platform::AutostartEntry::pathFor("someone-else");
    std::ofstream(other) << "[Desktop Entry]\nType=Application\nName=Else\nExec=/else\n";
    items.deleteAppFromLoginItems();
    EXPECT_FALSE(fs::exists(entry()));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_TRUE(fs::exists(other));
}

// Checks the quoting of Exec with a path full of characters that mean something in a shell or a
// desktop entry, read back first by our own reader and then by GLib.
TEST_F(LoginItemsTest, PathsWithBlanksAndQuotesReadBackExactly)
{
    const std::string helper =
        (home_.path() / "it's here/Orvelle Helper.app/Contents/MacOS/orvelle-helper $HOME \"q\" 100%")
            .string();
    const LoginItems items(helper);
    items.addAppToLoginItems();
    const auto read = Platform::AutostartEntry::read(OVLAutostartName);
    ASSERT_TRUE(read);
    // A blank that was not quoted would split the path into several arguments.
    ASSERT_EQ(read->exec.size(), 1u);
    EXPECT_EQ(read->exec[0], helper);

    // GLib's own launcher reading of the entry agrees.
    GKeyFile *file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, entry().c_str(), G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    gint argc = 0;
    gchar **argv = nullptr;
    // Undoes the shell quoting only and leaves percent codes as they are, which is why the result
    // still differs from the path by one character.
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
    ASSERT_EQ(argc, 1);
    // The path ends in 100%, which the entry holds as 100%%. Dropping the last character of the
    // parsed text leaves a single percent sign and so the original path.
    std::string parsed = argv[0];
    // "%%" is the one field code left to a launcher.
    EXPECT_EQ(parsed.substr(0, parsed.size() - 1), helper);
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(file);
}
