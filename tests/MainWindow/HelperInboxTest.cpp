// The helper's hand-off files, read from a real folder.

#include "Client/MainWindow/VDHelperInbox.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class HelperInboxTest : public testing::Test {
  protected:
    // Builds a new inbox on each call, so nothing but the folder and the recorded calls carries
    // over between two runs. The delegate captures this and reads the flags when asked, so a test
    // can change them from one run to the next.
    VDHelperInbox inbox()
    {
        VDHelperInbox::Delegate d;
        d.folder = [this] { return std::optional<fs::path>(folder); };
        d.isOnline = [this] { return online; };
        d.isLibraryLoaded = [this] { return loaded; };
        d.triggerDownload = [this](const std::string &pid) { calls.push_back("download " + pid); };
        d.showDownloads = [this] { calls.push_back("showDownloads"); };
        d.openStorePage = [this](const std::string &url) { calls.push_back("open " + url); };
        d.storeBase = [] { return std::string("http://127.0.0.1:9/"); };
        return VDHelperInbox(std::move(d));
    }

    void write(const std::string &name, const Platform::Value &value)
    {
        ASSERT_TRUE(Platform::PropertyList::writeFile(folder / name, value));
    }

    fs::path folder = OrvelleTest::makeTemporaryFolder("inbox");
    bool online = true;
    bool loaded = true;
    // What the inbox asked of its delegate, as readable text in the order of the calls.
    std::vector<std::string> calls;
};

// Product 3001 is named in two files but must be downloaded once, and the list is shown once for
// all files together.
TEST_F(HelperInboxTest, DownloadsOnceShowsTheListAndDeletesWhatItRead)
{
    write("download.a.plist", Platform::Dictionary{{"3001", "x"}, {"3002", "x"}});
    write("download.b.plist", Platform::Dictionary{{"3001", "x"}});
    std::ofstream(folder / "download.c.txt") << "left alone";
    std::ofstream(folder / "other.plist") << "left alone";
    // It matches the name pattern but cannot be parsed. It must be deleted all the same, or it
    // would be read again on each run.
    std::ofstream(folder / "download.broken.plist") << "not a property list";

    EXPECT_TRUE(inbox().processExternalNotificationFiles(true));
    // Counted one by one, so the test does not depend on the order in which the files are read.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "download 3001"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "download 3002"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "showDownloads"), 1);
    EXPECT_FALSE(fs::exists(folder / "download.a.plist"));
    EXPECT_FALSE(fs::exists(folder / "download.b.plist"));
    EXPECT_FALSE(fs::exists(folder / "download.broken.plist"));
    EXPECT_TRUE(fs::exists(folder / "download.c.txt"));
    EXPECT_TRUE(fs::exists(folder / "other.plist"));
}

TEST_F(HelperInboxTest, WaitsWhileOfflineOrLoadingAndNeverShowsFromTheNotification)
{
    write("download.a.plist", Platform::Dictionary{{"3001", "x"}});
    online = false;
    // While offline, or while the library is loading, the inbox touches nothing: the file stays
    // and is handled by a later run.
    EXPECT_FALSE(inbox().processExternalNotificationFiles(true));
    online = true;
    loaded = false;
    EXPECT_FALSE(inbox().processExternalNotificationFiles(true));
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(fs::exists(folder / "download.a.plist"));
    loaded = true;
    // With false the download still starts, but the list is not shown and the answer is false.
    EXPECT_FALSE(inbox().processExternalNotificationFiles(false));
    EXPECT_EQ(calls, (std::vector<std::string>{"download 3001"}));
}

// "/games/1" and "games/1" name the same page once joined to the base, so the two files open it
// only once.
TEST_F(HelperInboxTest, LocationsOpenOncePerPageWithOneSlash)
{
    write("locationurl.a.plist", Platform::Dictionary{{"url", "/games/1"}});
    write("locationurl.b.plist", Platform::Dictionary{{"url", "games/1"}});
    // Not text, or nothing at all: skipped and deleted.
    write("locationurl.c.plist", Platform::Dictionary{{"url", std::int64_t(5)}});
    write("locationurl.d.plist", Platform::Dictionary{});
    // Opening pages does not count for the answer, which is true only when the downloads were
    // shown.
    EXPECT_FALSE(inbox().processExternalNotificationFiles(true));
    EXPECT_EQ(calls, (std::vector<std::string>{"open http://127.0.0.1:9/games/1"}));
    // All four files are gone, including the one with a number for its address and the empty one.
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(HelperInboxPageTest, JoinsBaseAndLocationWithOneSlash)
{
    for (const auto &[base, location] : std::vector<std::pair<std::string, std::string>>{
             {"http://s/", "/a"}, {"http://s", "a"}, {"http://s/", "a"}, {"http://s", "//a"}})
        EXPECT_EQ(VDHelperInbox::pageURL(base, location), "http://s/a") << base << " + " << location;
}

} // namespace
