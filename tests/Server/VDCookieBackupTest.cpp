/*
 * Checks how the store's sign-in cookie is saved to a file and brought back when the web view has
 * lost it. The fixture gives the backup a temporary folder, a cookie jar and a clock set by hand;
 * cookies go in by a sync or straight into the archive, and the tests then look at the file, the
 * jar and what can be read back. Restoring runs against a fake web cookie store whose answers need
 * the main loop to turn. The file's age is judged by its modification time against the fixture's
 * clock, so the tests move that time rather than wait.
 */
#include "Client/Server/VDCookieBackup.hpp"

#include "Client/Server/VDResponseHeaders.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// The web view's cookie store, answering later on the main thread as WebKit does.
class FakeWebCookieStore : public Platform::WebCookieStore {
  public:
    std::vector<std::string> recordNames;
    std::vector<Platform::Cookie> cookies;
    int setCount = 0;

    // The names are read when the queued block runs, not when the call is made. The block holds a
    // bare pointer to this store, so the store must outlive the main loop's turns.
    void fetchCookieRecordNames(std::function<void(std::vector<std::string>)> completion) override
    {
        Platform::MainQueue::async([this, completion] { completion(recordNames); });
    }
    void getAllCookies(std::function<void(std::vector<Platform::Cookie>)> completion) override
    {
        Platform::MainQueue::async([this, completion] { completion(cookies); });
    }
    void setCookie(const Platform::Cookie &cookie, std::function<void()> completion) override
    {
        // The cookie is captured by value, since the caller's reference may be gone when the block
        // runs. The list and the count change before completion is called, so whoever is told
        // finds them up to date.
        Platform::MainQueue::async([this, cookie, completion] {
            cookies.push_back(cookie);
            ++setCount;
            completion();
        });
    }
};

Platform::Cookie cookie(std::string name, std::string domain, std::string value = "v")
{
    Platform::Cookie c;
    c.name = std::move(name);
    c.domain = std::move(domain);
    c.value = std::move(value);
    // A fixed value, so that a test can check that it survives the way to the file and back.
    c.expires = 2'000'000'000;
    return c;
}

// Sets the access time as well, and drops any fraction of a second. The ASSERT returns only from
// this helper: the calling test is marked as failed but goes on.
void setModificationTime(const std::filesystem::path &path, double secondsSince1970)
{
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(secondsSince1970);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

} // namespace

TEST(VDResponseHeadersTest, ClientHeaderNamesInUpperCase)
{
    Platform::HttpResponse response;
    response.statusCode = 200;
    response.url = "http://store.example/page";
    response.headers.add("x-ovlclient-uid", "5");
    response.headers.add("X-OvlClient-Uname64", "QQ==");
    response.headers.add("content-type", "text/html");
    // Only the names with the client's prefix are put in upper case, whatever case they came in;
    // content-type and all the values stay as they were.
    auto clean = HTTPURLResponseExtended::allHeaderFieldsClean(response);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->fields,
              (VDHeaderDict{
                  {"X-OVLCLIENT-UID", "5"}, {"X-OVLCLIENT-UNAME64", "QQ=="}, {"content-type", "text/html"}}));
    EXPECT_EQ(clean->url, "http://store.example/page");
    EXPECT_EQ(HTTPURLResponseExtended::HTTPstatusCode(response), 200);

    Platform::WebResponse notHttp; // a file or data page
    EXPECT_FALSE(HTTPURLResponseExtended::allHeaderFieldsClean(notHttp));
    EXPECT_EQ(HTTPURLResponseExtended::HTTPstatusCode(notHttp), -1);
}

class VDCookieBackupTest : public ::testing::Test {
  protected:
    VDCookieBackupTest()
    {
        VDCookieBackup::Configuration configuration;
        configuration.identityFolder = [this] { return folder; };
        configuration.storeWebDomain = "store.example";
        configuration.jar = jar;
        configuration.clock = &clock;
        backup = std::make_unique<VDCookieBackup>(configuration);
    }

    void sync(std::vector<Platform::Cookie> cookies)
    {
        backup->syncCookiesToGlobalStore(std::move(cookies));
        // Waits for the backup to finish, so that the checks after a sync see the file and the jar
        // as that sync left them.
        backup->waitUntilIdle();
    }

    std::filesystem::path folder = OrvelleTest::makeTemporaryFolder("identity");
    std::shared_ptr<Platform::CookieJar> jar = std::make_shared<Platform::CookieJar>();
    // Starts at the real time because the file system stamps new files with it; a backup just
    // written then has an age near zero.
    Platform::ManualClock clock{Platform::Date::now()};
    // Declared last, so it is destroyed first, while the folder that its configuration reads
    // through this fixture still exists.
    std::unique_ptr<VDCookieBackup> backup;
};

TEST_F(VDCookieBackupTest, BacksUpOnlyTheStoresSignInCookie)
{
    const auto path = folder / "Session.bnk";
    // Nothing written in this run: a sync without the store's cookie deletes nothing, and a
    // "BinkC" of another site is copied into the jar but not backed up.
    std::filesystem::create_directories(folder);
    {
        std::ofstream(path) << "older run";
    }
    sync({cookie("BinkC", "evil.example"), cookie("other", "store.example")});
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(jar->cookies().size(), 2u);

    // The leading dot of a domain cookie still counts as the store's own domain.
    sync({cookie("BinkC", ".store.example", "token")});
    auto restored = backup->unarchiveAutologinBackup();
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->value, "token");
    EXPECT_EQ(restored->expires, 2'000'000'000);
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The same cookie again is not written again.
    std::filesystem::remove(path);
    // The file was removed by hand, so a second write of the same cookie would show by bringing it
    // back.
    sync({cookie("BinkC", ".store.example", "token")});
    EXPECT_FALSE(std::filesystem::exists(path));
    sync({cookie("BinkC", ".store.example", "newer")});
    EXPECT_EQ(backup->unarchiveAutologinBackup()->value, "newer");

    // Signed out: the backup of this run goes.
    sync({cookie("other", "store.example")});
    // The first sync also lacked the store's cookie but left the file alone; by now this run has
    // written a backup, and that makes the difference.
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(VDCookieBackupTest, RefusesForeignExpiredAndDamagedBackups)
{
    const auto path = folder / "Session.bnk";
    backup->archiveAutologinBackup(cookie("BinkC", "evil.example"));
    EXPECT_FALSE(backup->unarchiveAutologinBackup());

    backup->archiveAutologinBackup(cookie("BinkC", "store.example"));
    const double now = clock.now().secondsSince1970;
    // The cookie's own expiry is the same in both checks, so the file's age alone decides: 179
    // days is accepted and 181 is refused.
    setModificationTime(path, now - 179 * 86400.0);
    EXPECT_TRUE(backup->unarchiveAutologinBackup());
    setModificationTime(path, now - 181 * 86400.0);
    EXPECT_FALSE(backup->unarchiveAutologinBackup());

    {
        std::ofstream(path) << "not a container";
    }
    // Writing the text has just renewed the modification time, so the refusal comes from the
    // content and not from the age.
    EXPECT_FALSE(backup->unarchiveAutologinBackup());
}

TEST_F(VDCookieBackupTest, RestoresIntoTheWebViewOnlyWhenItLostTheCookie)
{
    backup->archiveAutologinBackup(cookie("BinkC", "store.example", "saved"));
    struct Case {
        const char *name;
        std::vector<std::string> records;
        std::vector<Platform::Cookie> cookies;
        // 1 where the saved cookie has to be put back, 0 where the web view still has its own,
        // whose value "live" must not be replaced by "saved".
        int expectedSets;
    };
    const Case cases[] = {
        {"no record of the store", {"other.example"}, {}, 1},
        {"store record without the cookie", {"Store.Example"}, {cookie("x", "store.example")}, 1},
        {"store record with a foreign BinkC", {"store.example"}, {cookie("BinkC", "evil.example")}, 1},
        {"store record with the cookie", {"store.example"}, {cookie("BinkC", "store.example", "live")}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeWebCookieStore store;
        store.recordNames = c.records;
        store.cookies = c.cookies;
        int handlerCalls = 0;
        backup->restoreAutologinForConfiguration(&store, [&] { ++handlerCalls; });
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return handlerCalls > 0; }));
        // The wait above ends at the first call; these further turns give a wrongful second one
        // time to show.
        OrvelleTest::runMainLoopFor(0.05);
        EXPECT_EQ(handlerCalls, 1);
        EXPECT_EQ(store.setCount, c.expectedSets);
    }
    int handlerCalls = 0;
    backup->restoreAutologinForConfiguration(nullptr, [&] { ++handlerCalls; });
    // With no store to ask, the handler has already run when the call returns: the main loop is
    // not turned here.
    EXPECT_EQ(handlerCalls, 1);
}
