/*
 * Follows a user's sign-in state from the store's response headers to everything that hears of it:
 * the account toolbar, the wishlist timer, the crash report's user, the log and the notifications.
 * The fixture passes hooks and a recording display to the manager and gathers timer and
 * notification events in one list, so the tests can check their order as well as their presence.
 * Headers are taken only from addresses the isStoreURL hook accepts. The remaining tests make
 * managers of their own, to control which resources are in place at creation and which thread a
 * network notice comes from.
 */
#include "Client/Server/VDUserManager.hpp"

#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/ResourceFolder.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// Records what the account toolbar would be told.
class RecordingDisplay : public VDUserManagerDisplay {
  public:
    // One line of text for each recorded call, in order. A missing value is written as "(none)",
    // which keeps it apart from an empty string.
    std::vector<std::string> calls;
    Glib::RefPtr<Gdk::Texture> signedOutAvatar;
    void updateDisplayName(const std::optional<std::string> &name) override
    {
        calls.push_back("name " + name.value_or("(none)"));
    }
    void updateDisplayAvatar(const std::optional<std::string> &url) override
    {
        calls.push_back("avatar " + url.value_or("(none)"));
    }
    void updateWishlist(const std::optional<std::string> &items) override
    {
        calls.push_back("wishlist " + items.value_or("(none)"));
    }
    void updateRewards(std::int64_t points, std::int64_t setting) override
    {
        calls.push_back("rewards " + std::to_string(points) + "/" + std::to_string(setting));
    }
    // std::to_string writes six decimals, so a balance of 4.5 is recorded as "wallet 4.500000".
    void updateWallet(double balance) override { calls.push_back("wallet " + std::to_string(balance)); }
    // Left out of the record, so no test depends on when or how often the buttons are adjusted.
    void adjustAndRecapLoginButtons() override {}
    void showSignedOutLook(const Platform::ResourceImage &guestAvatar) override
    {
        calls.push_back("signed out");
        // Keeps the texture itself, so a test can tell whether it is the very one the manager
        // holds. A later call with an empty picture clears it.
        signedOutAvatar = guestAvatar.texture;
    }
    void clientWentOffline() override { calls.push_back("offline"); }
    void clientWentOnline() override { calls.push_back("online"); }
};

// Notes the thread each network notice reaches the display on.
class ThreadNotingDisplay : public RecordingDisplay {
  public:
    // Guards the list because a notice delivered on the wrong thread would be noted from there,
    // and the test has to report that rather than race with it.
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    void clientWentOffline() override { note(); }
    void clientWentOnline() override { note(); }
    std::size_t told()
    {
        std::lock_guard lock(mutex);
        return threads.size();
    }

  private:
    void note()
    {
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
    }
};

// The default address is one the fixture's isStoreURL accepts; a test of refusal passes another.
VDResponseHeaders storeHeaders(VDHeaderDict fields, std::string url = "http://store.example/xapi.php")
{
    return VDResponseHeaders{std::move(url), std::move(fields)};
}

} // namespace

class VDUserManagerTest : public ::testing::Test {
  protected:
    VDUserManagerTest()
    {
        VDUserManager::Configuration c;
        c.isStoreURL = [](const std::string &url) { return url.rfind("http://store.example/", 0) == 0; };
        c.setCrashReportUser = [this](const auto &uid, const auto &name) {
            crashUser = uid.value_or("(none)") + "," + name.value_or("(none)");
        };
        c.display = display;
        c.startWishlistTimer = [this] { events.push_back("timer on"); };
        c.cancelWishlistTimer = [this] { events.push_back("timer off"); };
        manager = std::make_unique<VDUserManager>(c);
        auto &centre = Platform::NotificationCenter::defaultCenter();
        login = Platform::ScopedObserver(centre, centre.addObserver(VDUserLoginNotification, [this](auto &n) {
            // The notification carries the user's id as a std::string. The pointer form of
            // any_cast gives null for any other type, so the type here has to match the one posted
            // exactly.
            events.push_back("login " + *std::any_cast<std::string>(&n.object));
        }));
        logout = Platform::ScopedObserver(
            centre,
            centre.addObserver(VDUserLogoutNotification, [this](auto &) { events.push_back("logout"); }));
    }

    // The manager's timer hooks write into this fixture: it goes first.
    ~VDUserManagerTest() override { manager.reset(); }

    std::shared_ptr<RecordingDisplay> display = std::make_shared<RecordingDisplay>();
    std::unique_ptr<VDUserManager> manager;
    std::vector<std::string> events;
    std::string crashUser;
    // Declared after events, so the observers are removed before the list they write into is
    // destroyed.
    Platform::ScopedObserver login, logout;
};

TEST_F(VDUserManagerTest, SignInAlwaysSignsOutFirst)
{
    const auto alice = storeHeaders({{"X-OVLCLIENT-UID", "7"},
                                     {"X-OVLCLIENT-UNAME64", "QWxpY2U="},
                                     {"X-OVLCLIENT-SUBSCRIBER", "yes"},
                                     {"X-OVLCLIENT-POINTS", "120"},
                                     {"X-OVLCLIENT-BANK", "4.5"}});
    manager->loginWithResponseHeadersDict(alice);
    // Nobody was signed in before, so there is no "logout" here; signing in again below, even as
    // the same user, puts "logout" and "timer off" first.
    EXPECT_EQ(events, (std::vector<std::string>{"login 7", "timer on"}));
    EXPECT_TRUE(manager->isLoggedIn());
    EXPECT_TRUE(manager->isSubscribed());
    EXPECT_EQ(crashUser, "7,QWxpY2U="); // the name as received, not decoded
    // The headers have no avatar, and the display is told so rather than left with an earlier
    // picture.
    EXPECT_NE(std::find(display->calls.begin(), display->calls.end(), "avatar (none)"), display->calls.end());
    // The points come from their header; the setting has none and reads as 0.
    EXPECT_NE(std::find(display->calls.begin(), display->calls.end(), "rewards 120/0"), display->calls.end());

    events.clear();
    manager->loginWithResponseHeadersDict(alice);
    EXPECT_EQ(events, (std::vector<std::string>{"logout", "timer off", "login 7", "timer on"}));

    // "0" signs the user out and nobody in.
    events.clear();
    manager->loginWithResponseHeadersDict(storeHeaders({{"X-OVLCLIENT-UID", "0"}}));
    EXPECT_EQ(events, (std::vector<std::string>{"logout", "timer off"}));
    EXPECT_FALSE(manager->isLoggedIn());
    // Both parts are cleared, so a crash report after signing out names nobody.
    EXPECT_EQ(crashUser, "(none),(none)");

    // Signing out while signed out posts nothing.
    events.clear();
    manager->logout();
    EXPECT_EQ(events, std::vector<std::string>{});
}

TEST_F(VDUserManagerTest, UpdatesKeepTheUserAndRefuseOtherHosts)
{
    // While signed out an update signs in.
    manager->updateWithResponseHeadersDict(
        storeHeaders({{"X-OVLCLIENT-UID", "7"}, {"X-OVLCLIENT-UNAME64", "QQ=="}}));
    EXPECT_EQ(manager->userID(), "7");

    // Another user's update changes nothing; the same user's refreshes without notices.
    events.clear();
    manager->updateWithResponseHeadersDict(
        storeHeaders({{"X-OVLCLIENT-UID", "8"}, {"X-OVLCLIENT-UNAME64", "Qg=="}}));
    // The update for user 8 was dropped whole: the name is still that of user 7.
    EXPECT_EQ(manager->userName64(), "QQ==");
    manager->updateWithResponseHeadersDict(storeHeaders(
        {{"X-OVLCLIENT-UID", "7"}, {"X-OVLCLIENT-UNAME64", "Qw=="}, {"X-OVLCLIENT-SUBSCRIBER", "0"}}));
    // The id matches this time, so the new name is taken. No "logout" or "login" is posted, and
    // the timer is left running.
    EXPECT_EQ(manager->userName64(), "Qw==");
    EXPECT_TRUE(events.empty());

    // Headers from any other site are refused outright.
    manager->loginWithResponseHeadersDict(storeHeaders({{"X-OVLCLIENT-UID", "666"}}, "http://evil.example/"));
    // The id is the signed-in user's own, so only the address can be the reason for refusing this
    // update.
    manager->updateWithResponseHeadersDict(storeHeaders(
        {{"X-OVLCLIENT-UID", "7"}, {"X-OVLCLIENT-UNAME64", "ZQ=="}}, "http://store.example.evil.example/"));
    EXPECT_EQ(manager->userID(), "7");
    EXPECT_EQ(manager->userName64(), "Qw==");
    EXPECT_TRUE(events.empty());
}

// The user's id is the store's header as it came: its sign-in and sign-out lines show it
// escaped, each one line.
TEST_F(VDUserManagerTest, TheUsersIdIsLoggedEscaped)
{
    // Set up before the sign-in, so that it catches both lines.
    FoundationIITest::LogCapture capture;
    manager->loginWithResponseHeadersDict(
        storeHeaders({{"X-OVLCLIENT-UID", "7\n\U0001F494\u2AF6 forged\r\x1b[2J\xff\xc2\x85!"}}));
    manager->logout();
    const std::string escaped = "7\\n\U0001F494\u2AF6 forged\\r\\x1b[2J\\xff\\u0085!";
    EXPECT_EQ(capture.log->lines(VDLogLevelInfo),
              (std::vector<std::string>{"User " + escaped + " has logged IN",
                                        "User " + escaped + " has logged OUT"}));
}

TEST_F(VDUserManagerTest, SharedOnlyOnceTheViewHasLoaded)
{
    EXPECT_EQ(VDUserManager::sharedManager(), nullptr);
    manager->viewDidLoad();
    EXPECT_EQ(VDUserManager::sharedManager(), manager.get());
    // Destroying the manager must also clear the shared pointer, or later callers would reach a
    // dead object. The fixture's destructor then resets an empty pointer, which does nothing.
    manager.reset();
    EXPECT_EQ(VDUserManager::sharedManager(), nullptr);
}

// The guest picture is read from the application's resources when the manager is made, and
// the signed-out look shows that picture rather than the last user's.
TEST(VDUserManagerGuestAvatar, SignedOutLookShowsThePictureReadAtCreation)
{
    // The path is shared by the whole process. It is set only while the manager is made and
    // cleared straight after, so a picture found later must have been read at creation.
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) /
                                      "../../Client/Resources");
    auto display = std::make_shared<RecordingDisplay>();
    VDUserManager::Configuration configuration;
    configuration.isStoreURL = [](const std::string &) { return true; };
    configuration.display = display;
    VDUserManager manager(configuration);
    Platform::ResourceFolder::setPath({});

    ASSERT_TRUE(manager.guestAvatar());
    EXPECT_EQ(manager.guestAvatar().width, 32);
    EXPECT_EQ(manager.guestAvatar().file.filename(), "tb_avatar_missing.svg");
    // The user has an avatar of their own, so the signed-out look has something to replace.
    manager.loginWithResponseHeadersDict(VDResponseHeaders{
        "http://store.example/", {{"X-OVLCLIENT-UID", "7"}, {"X-OVLCLIENT-UAVATAR", "http://a/b.png"}}});
    manager.logout();
    // Compares the texture objects, not their pixels: the display gets the one the manager loaded.
    EXPECT_EQ(display->signedOutAvatar, manager.guestAvatar().texture);

    // Without the resources there is no picture, and signing out still works.
    Platform::ResourceFolder::setPath(std::filesystem::path(ORVELLE_TEST_FIXTURES) / "no-such-folder");
    VDUserManager bare(configuration);
    Platform::ResourceFolder::setPath({});
    EXPECT_FALSE(bare.guestAvatar());
    // Nobody is signed in to this manager, yet the display is still given the signed-out look.
    // Both managers share the display, which held the first one's texture until now, so an empty
    // avatar shows that this call reached it.
    bare.logout();
    EXPECT_FALSE(display->signedOutAvatar);
}

TEST(VDUserManagerReadings, HeaderTexts)
{
    struct Case {
        std::optional<std::string> text;
        bool boolean;
        std::int64_t integer;
    };
    // The two readings differ on words: "yes" is true but has no number, so it reads as 0. Blanks,
    // a plus sign and leading zeros are passed over, so " +007" gives 7, and digits are read up to
    // the first other character, so "12abc" gives 12. Any number but zero is true, "-3" included.
    const Case cases[] = {{"true", true, 0},   {"yes", true, 0}, {"1", true, 1},     {" +007", true, 7},
                          {"false", false, 0}, {"no", false, 0}, {"0", false, 0},    {std::nullopt, false, 0},
                          {"-3", true, -3},    {"00", false, 0}, {"12abc", true, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.value_or("(none)"));
        EXPECT_EQ(VDUserManager::boolValue(c.text), c.boolean);
        EXPECT_EQ(VDUserManager::integerValue(c.text), c.integer);
    }
    EXPECT_DOUBLE_EQ(VDUserManager::doubleValue(std::string("4.25")), 4.25);
}

// The display is the account toolbar, a window's part: the network's notices, told on the
// thread that noticed, reach it on the main thread, so no other thread holds it (and lets
// its widgets go) at quit.
TEST(VDUserManagerThreads, NetworkNoticesReachTheDisplayOnTheMainThreadOnly)
{
    auto display = std::make_shared<ThreadNotingDisplay>();
    VDUserManager::Configuration configuration;
    configuration.isStoreURL = [](const std::string &) { return true; };
    configuration.display = display;
    auto manager = std::make_unique<VDUserManager>(configuration);
    // The join makes sure both notices have been posted before the main loop runs; they are
    // delivered only as it turns.
    std::thread([] {
        auto &centre = Platform::NotificationCenter::defaultCenter();
        centre.post(VDXMLRPCClientOfflineNotification, nullptr);
        centre.post(VDXMLRPCClientOnlineNotification, nullptr);
    }).join();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return display->told() == 2; }));
    for (const auto &thread : display->threads)
        EXPECT_EQ(thread, std::this_thread::get_id());

    // A notice still queued when the manager goes reaches nobody.
    std::thread([] {
        Platform::NotificationCenter::defaultCenter().post(VDXMLRPCClientOfflineNotification, nullptr);
    }).join();
    // The main loop has not run since the post, so the notice is still waiting when the manager
    // goes.
    manager.reset();
    // Turns the loop long enough for the queued notice to come up; the count staying at 2 shows it
    // was dropped.
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_EQ(display->told(), 2u);
}
