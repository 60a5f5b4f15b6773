// The helper's roles with real parts: user defaults in a temporary home, the session bus of
// the test, the login item's autostart entry and a real endpoint on a free port.

#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Helper/LoginItems.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/Orvelle_HelperAppDelegate.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/AutostartEntry.hpp"
#include "Platform/System/CrashReporter.hpp"
#include "Platform/System/DistributedNotifications.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/Workspace.hpp"
#include "tests/Helper/ScopedHome.hpp"
#include "tests/support/MainLoop.hpp"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the helper's delegate inside the test process, against a made-up application bundle and
// with quitting replaced by a counter. The fixture prepares the home, the defaults, the bundle and
// a document root, and `delegate()` builds a delegate from an environment each test may adjust. A
// test then calls `applicationDidFinishLaunching` with a command and a path. Where the effect
// comes later, it runs the main loop until the quit count or the server port shows it. Home and
// defaults outlive each delegate, so a second `delegate()` in a test behaves like a later start
// that finds what the earlier one stored.
void makeApp(const fs::path &path, const std::string &shortVersion)
{
    fs::create_directories(path / "Contents");
    std::ofstream(path / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>"
        << OVLClientBundleIdentifier << "</string><key>CFBundleShortVersionString</key><string>"
        << shortVersion << "</string></dict></plist>";
}

class HelperRolesTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        defaults_ = std::make_unique<Platform::UserDefaults>("net.orvelle.helper.roles");
        app_ = home_.path() / "Apps" / "Orvelle.app";
        makeApp(app_, "2.7.53");
        root_ = home_.path() / "ovl";
        fs::create_directories(root_);
        std::ofstream(root_ / "index.html") << "index";
    }
    // The delegate holds a raw pointer to `defaults_` and a quit callback that writes `quits_`.
    // Ending it here means both are still alive while it shuts down.
    void TearDown() override { delegate_.reset(); }

    Orvelle_HelperAppDelegate &
    delegate(const std::function<void(Orvelle_HelperAppDelegate::Environment &)> &adjust = {})
    {
        Orvelle_HelperAppDelegate::Environment environment;
        // Only a path: the fixture creates nothing there, as `makeApp` writes just the property
        // list.
        environment.ownBundlePath = (app_ / "Contents/PlugIns/Orvelle Helper.app").string();
        environment.defaults = defaults_.get();
        environment.workspace = &Platform::Workspace::shared();
        environment.notifications = &Platform::DistributedNotifications::defaultCenter();
        environment.quit = [this] { ++quits_; };
        // Port 0 lets the system pick a free one, so `serverPort()` turning non-zero is the sign
        // that the endpoint listens.
        environment.port = 0;
        environment.watcherDelay = 0;
        environment.stopWatchInterval = 0.2;
        environment.documentRoot = root_.string();
        // Helper processes of other tests running beside this one are not ours to end.
        environment.helperIdentifier = "net.orvelle.helper.test" + std::to_string(getpid());
        // Runs after the defaults above are filled in, so a test can override any of them; an
        // empty function is skipped.
        if (adjust)
            adjust(environment);
        // The new delegate is built before the old one is destroyed, and references from earlier
        // calls dangle afterwards. Tests that go on with the same delegate use `delegate_`, as
        // `delegate()` would replace it.
        delegate_ = std::make_unique<Orvelle_HelperAppDelegate>(environment);
        return *delegate_;
    }

    HelperTest::ScopedHome home_;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    fs::path app_;
    fs::path root_;
    std::unique_ptr<Orvelle_HelperAppDelegate> delegate_;
    int quits_ = 0;
};

} // namespace

TEST_F(HelperRolesTest, FirstRunDateIsNowUnlessUpgrading)
{
    delegate().applicationDidFinishLaunching(std::string("idle"), std::nullopt);
    const auto fresh = defaults_->objectForKey(OVLFirstRunDateKey).date();
    ASSERT_TRUE(fresh);
    EXPECT_NEAR(fresh->secondsSince1970, Platform::Date::now().secondsSince1970, 60);
    EXPECT_EQ(quits_, 0);

    // With the old date gone, the one read below can only come from the second start. The stored
    // owner path is what makes that start an upgrade, dated at or before 1970 instead of now.
    defaults_->removeObjectForKey(OVLFirstRunDateKey);
    defaults_->setObject(Platform::Value(app_.string()), OVLPathToOwnerKey);
    delegate().applicationDidFinishLaunching(std::string("idle"), std::nullopt);
    const auto upgrade = defaults_->objectForKey(OVLFirstRunDateKey).date();
    ASSERT_TRUE(upgrade);
    EXPECT_LE(upgrade->secondsSince1970, 0);
}

TEST_F(HelperRolesTest, WatcherWithoutAnyPathQuits)
{
    // Neither an argument nor the defaults name an application here. The count is checked without
    // running the main loop, so the quit must come within the call itself.
    delegate().applicationDidFinishLaunching(std::nullopt, std::nullopt);
    EXPECT_EQ(quits_, 1);
    delegate().applicationDidFinishLaunching(std::string("startWithPath"),
                                             (home_.path() / "missing.app").string());
    EXPECT_EQ(quits_, 2); // a path without a bundle
}

TEST_F(HelperRolesTest, WatcherServesKeepsItsLoginItemAndQuitsWhenTheAppIsDeleted)
{
    defaults_->setObject(Platform::Value(app_.string()), OVLPathToOwnerKey);
    delegate().applicationDidFinishLaunching(std::nullopt, std::nullopt);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return delegate_->serverPort() != 0; }));
    EXPECT_EQ(delegate_->watchedAppVersion(), "2.7.53");
    EXPECT_TRUE(LoginItems::forRunningHelper().appPathFoundInLoginItems());
    // Longer than two watch intervals of 0.2, so a watcher that gave up on an application still in
    // place would be noticed.
    OrvelleTest::runMainLoopFor(0.5);
    EXPECT_EQ(quits_, 0);

    // `fs::remove` takes only an empty directory, so the contents have to go first.
    fs::remove_all(app_ / "Contents");
    fs::remove(app_);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    EXPECT_FALSE(fs::exists(Platform::AutostartEntry::pathFor(OVLAutostartName)));

    // The end of the process closes the crash-reporting session the watcher opened, once.
    auto ends = [] {
        int count = 0;
        for (const auto &crumb : Platform::CrashReporter::shared().breadcrumbs())
            count += crumb.message.find("Ending crash-reporting session") != std::string::npos;
        return count;
    };
    // The reporter is shared by the whole process and may hold crumbs of earlier tests, so only
    // the difference counts. Exactly one more means that destroying the delegate after
    // `applicationWillTerminate` does not end the session again.
    const int before = ends();
    delegate_->applicationWillTerminate();
    delegate_.reset();
    EXPECT_EQ(ends(), before + 1);
}

TEST_F(HelperRolesTest, WatcherQuitsWhenTheAppLiesInTheTrash)
{
    const fs::path trashed = fs::path(Platform::Trash::homeTrashFolder()) / "files" / "Orvelle.app";
    // A complete bundle, so its place in the trash is the only reason to quit, not a missing
    // property list.
    makeApp(trashed, "2.7.53");
    delegate().applicationDidFinishLaunching(std::string("startWithPath"), trashed.string());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    EXPECT_TRUE(fs::exists(trashed));
}

// A folder on the path that cannot be read (here a link loop, which even root cannot pass)
// ends the helper in order instead of through an uncaught exception on its threads.
TEST_F(HelperRolesTest, UnreadableFoldersOnTheWatchedPathsEndTheWatcherInOrder)
{
    const fs::path holder = home_.path() / "Holder";
    fs::create_directories(holder);
    fs::rename(app_, holder / "Orvelle.app");
    app_ = holder / "Orvelle.app";
    delegate().applicationDidFinishLaunching(std::string("startWithPath"), app_.string());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return delegate_->serverPort() != 0; }));
    fs::rename(holder, home_.path() / "Moved");
    // The link's relative target is its own name, so resolving the watched path fails with an
    // error instead of reporting a missing file.
    fs::create_directory_symlink("Holder", holder);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    // Ended before the count is cleared, so that a late quit of this watcher cannot pass for one
    // of the next.
    delegate_.reset();

    // The helper's own bundle behind a loop: no document root, no endpoint, an orderly quit.
    quits_ = 0;
    // The application is reached by its real path again, which leaves the helper's own bundle as
    // the only unreadable one.
    app_ = home_.path() / "Moved" / "Orvelle.app";
    delegate([&](Orvelle_HelperAppDelegate::Environment &environment) {
        environment.ownBundlePath = (holder / "Orvelle Helper.app").string();
        environment.documentRoot.clear();
        // A long interval keeps the periodic check from being what ends this watcher.
        environment.stopWatchInterval = 60;
    }).applicationDidFinishLaunching(std::string("startWithPath"), app_.string());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    EXPECT_EQ(delegate_->serverPort(), 0);
}

TEST_F(HelperRolesTest, StopperRemovesTheLoginItemEvenWithoutOne)
{
    delegate().applicationDidFinishLaunching(std::string("stop"), std::nullopt);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    LoginItems::forRunningHelper().addAppToLoginItems();
    // Without this the wait below would be satisfied at once by the first stopper's quit.
    quits_ = 0;
    delegate().applicationDidFinishLaunching(std::string("stop"), std::nullopt);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return quits_ == 1; }));
    EXPECT_FALSE(fs::exists(Platform::AutostartEntry::pathFor(OVLAutostartName)));
}

TEST_F(HelperRolesTest, NewsSwitchWritesTheSharedDomainAndTellsTheApplication)
{
    auto &centre = Platform::DistributedNotifications::defaultCenter();
    ASSERT_TRUE(centre.hasBus());
    std::vector<std::string> payloads;
    const auto token = centre.addObserver(
        VDSharedPreferences::helperToggleNotification,
        [&](const std::string &, const std::string &payload) { payloads.push_back(payload); });
    // The main application's change made meanwhile survives the helper's write.
    Platform::UserDefaults application("net.orvelle.client.roles");
    // Written through another defaults object after `defaults_` was opened, so a helper that wrote
    // back a stale copy of the domain would lose the 2.
    ASSERT_TRUE(application.updatePersistentDomain(OVLSharedDefaultsDomain, [](Platform::Dictionary &domain) {
        domain[VDSharedPreferences::screenCornerKey] = Platform::Value(2);
    }));

    Orvelle_HelperAppDelegate &helper = delegate();
    helper.onOVLHelperNewsToggle(true);
    auto shared = *defaults_->persistentDomainForName(OVLSharedDefaultsDomain);
    EXPECT_TRUE(shared[VDSharedPreferences::newsDisabledKey].boolValue());
    EXPECT_TRUE(shared[VDSharedPreferences::newsDisabledDateKey].date());
    EXPECT_EQ(shared[VDSharedPreferences::screenCornerKey].integerValue(), 2);
    // The senses are opposite: news disabled is true when the switch is off.
    EXPECT_TRUE(helper.newsSwitch().isOff());

    helper.onOVLHelperNewsToggle(false);
    shared = *defaults_->persistentDomainForName(OVLSharedDefaultsDomain);
    EXPECT_FALSE(shared[VDSharedPreferences::newsDisabledKey].boolValue());
    // The key itself must be gone, not just hold an empty value.
    EXPECT_FALSE(shared.count(VDSharedPreferences::newsDisabledDateKey));
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return payloads.size() == 2; }));
    EXPECT_EQ(payloads, (std::vector<std::string>{"1", "0"}));

    // The switch was left on by the call with false, so being off now shows that the payload "1"
    // was understood.
    helper.onOVLHelperNewsToggleWithNotification("1");
    EXPECT_TRUE(helper.newsSwitch().isOff());
    centre.removeObserver(token);
}
