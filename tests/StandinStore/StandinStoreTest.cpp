#include "tools/standin-store/StandinStore.hpp"

#include "tests/StandinStore/HttpFetch.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tools/standin-store/StandinDownloads.hpp"

#include <curl/curl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>

using namespace OrvelleStandin;
using OrvelleTest::httpFetch;

namespace {

// GoogleTest makes a new fixture for each test, so routes and log entries of one test are never
// seen by the next. Port 0 asks for a free port, which is read back through the store.
class StandinStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::Error error;
        ASSERT_TRUE(store.start(0, &error)) << error.message;
        ASSERT_NE(store.port(), 0);
    }

    StandinStore store;
};

TEST_F(StandinStoreTest, HomePageCarriesClientHeadersIncludingAnEmptyOne)
{
    const auto result = httpFetch(store.baseURL());
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_NE(result.body.find("<title>Orvelle Store</title>"), std::string::npos);
    EXPECT_NE(result.body.find("macClientBridge.postMessage"), std::string::npos);
    EXPECT_EQ(result.header("X-OVLCLIENT-RESULT"), "1");
    // Compared with an optional holding an empty string: a header left out would give no value and
    // fail, so the store must really send it without content.
    EXPECT_EQ(result.header("X-OVLCLIENT-UID"), std::optional<std::string>(""));
    EXPECT_EQ(result.header("Content-Type"), "text/html; charset=utf-8");
}

TEST_F(StandinStoreTest, RouteHeadersAndLogRecordTheExchange)
{
    // The handler's answer depends on the request body, so "got hello" shows that the body reached
    // it.
    store.route("POST", "/api/echo", [](const StandinRequest &request) {
        StandinResponse response = StandinResponse::text("got " + request.body);
        response.headers.emplace_back("X-OVLCLIENT-ACTION", "userlogin");
        response.headers.emplace_back("X-OVLCLIENT-CALLBACK", "");
        return response;
    });
    // Taken before the request so that the logged time can be bracketed between this moment and
    // the one after the answer.
    const auto before = std::chrono::system_clock::now();
    const auto result = httpFetch(store.url("/api/echo?a=1&b=two"), "POST", {"X-Probe: yes"}, "hello");
    ASSERT_EQ(result.code, CURLE_OK);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "got hello");
    EXPECT_EQ(result.header("X-OVLCLIENT-ACTION"), "userlogin");
    EXPECT_EQ(result.header("X-OVLCLIENT-CALLBACK"), std::optional<std::string>(""));

    // The log is searched by path alone; the part after the question mark is kept separately as
    // the query.
    const auto log = store.requestsTo("/api/echo");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].query, "a=1&b=two");
    EXPECT_EQ(log[0].body, "hello");
    // The header was sent as "X-Probe", so this also checks that the lookup ignores case.
    EXPECT_EQ(log[0].header("x-probe"), "yes");
    EXPECT_GE(log[0].time, before);
    EXPECT_LE(log[0].time, std::chrono::system_clock::now());

    store.clearRequestLog();
    EXPECT_TRUE(store.requestLog().empty());
}

TEST_F(StandinStoreTest, RoutingPicksTheMostSpecificRouteAndRefusesTheRest)
{
    // Both prefixes fit "/dl/games/y"; the longer one must win.
    store.route(
        "GET", "/dl/", [](const StandinRequest &) { return StandinResponse::text("short prefix"); },
        PathMatch::Prefix);
    store.route(
        "GET", "/dl/games/", [](const StandinRequest &) { return StandinResponse::text("long prefix"); },
        PathMatch::Prefix);
    // The same method and path are registered twice, and the later handler must replace the
    // earlier one.
    store.route("GET", "/dl/games/exact",
                [](const StandinRequest &) { return StandinResponse::text("first"); });
    store.route("GET", "/dl/games/exact",
                [](const StandinRequest &) { return StandinResponse::text("exact"); });
    // An empty method stands for any method, as the DELETE case below shows.
    store.route("", "/any", [](const StandinRequest &r) { return StandinResponse::text("any " + r.method); });

    struct Case {
        std::string method, path;
        long status;
        std::string body;
    };
    // A path that no route knows gives 404. "/dl/games/exact" is known for GET alone, so a POST to
    // it gives 405 instead.
    const Case cases[] = {
        {"GET", "/dl/x", 200, "short prefix"},
        {"GET", "/dl/games/y", 200, "long prefix"},
        {"GET", "/dl/games/exact", 200, "exact"},
        {"DELETE", "/any", 200, "any DELETE"},
        {"GET", "/no/such/page", 404, "Not Found\n"},
        {"POST", "/dl/games/exact", 405, "Method Not Allowed\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const auto result = httpFetch(store.url(c.path), c.method);
        ASSERT_EQ(result.code, CURLE_OK);
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
    }
    EXPECT_EQ(store.requestsTo("/no/such/page").size(), 1u) << "refused requests are logged too";
}

TEST_F(StandinStoreTest, HandlersCanDropOrCutShortTheAnswer)
{
    // The connection closes before a single byte is sent, which libcurl reports as having got
    // nothing.
    store.handle("GET", "/drop", PathMatch::Exact,
                 [](const StandinRequest &, StandinConnection &connection) { connection.drop(); });
    store.handle("GET", "/short", PathMatch::Exact,
                 [](const StandinRequest &, StandinConnection &connection) {
                     // The head promises 100 bytes and 10 follow, so the client sees a partial
                     // file but keeps what it received.
                     connection.sendHead(200, {}, 100);
                     connection.write("only ten b");
                     connection.drop();
                 });
    store.handle("GET", "/slow", PathMatch::Exact, [](const StandinRequest &, StandinConnection &connection) {
        // The two writes of three bytes add up to the promised 6, so the pause between them must
        // not end the answer early.
        connection.sendHead(200, {{"Content-Type", "text/plain"}}, 6);
        connection.write("abc");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connection.write("def");
    });
    store.handle("GET", "/silent", PathMatch::Exact, [](const StandinRequest &, StandinConnection &) {});

    EXPECT_EQ(httpFetch(store.url("/drop")).code, CURLE_GOT_NOTHING);
    const auto cut = httpFetch(store.url("/short"));
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(cut.body, "only ten b");
    const auto slow = httpFetch(store.url("/slow"));
    EXPECT_EQ(slow.code, CURLE_OK);
    EXPECT_EQ(slow.body, "abcdef");
    EXPECT_EQ(httpFetch(store.url("/silent")).status, 500) << "a handler that answers nothing is a fault";
}

// A GET on a thread of its own, its bytes seen as they come.
class Fetch {
  public:
    explicit Fetch(std::string url)
        : thread_([this, url = std::move(url)] {
              CURL *curl = curl_easy_init();
              curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
              // The plus sign turns the lambda into a plain function pointer, since
              // curl_easy_setopt takes variable arguments and cannot accept a closure object.
              curl_easy_setopt(
                  curl, CURLOPT_WRITEFUNCTION, +[](char *data, size_t, size_t size, void *self) {
                      auto *fetch = static_cast<Fetch *>(self);
                      std::lock_guard lock(fetch->mutex_);
                      fetch->body_.append(data, size);
                      return size;
                  });
              curl_easy_setopt(curl, CURLOPT_WRITEDATA, this);
              // Runs without the lock, because the callback takes it for each piece on this same
              // thread and the mutex is not recursive. The result code is stored under the lock
              // afterwards.
              const CURLcode code = curl_easy_perform(curl);
              curl_easy_cleanup(curl);
              std::lock_guard lock(mutex_);
              code_ = code;
          })
    {
    }
    // Waits for the transfer to end, so a held download has to be released, or its store stopped,
    // before a Fetch goes out of scope.
    ~Fetch() { thread_.join(); }
    std::size_t received()
    {
        std::lock_guard lock(mutex_);
        return body_.size();
    }
    // Has no value while the transfer is still running, which tells that state apart from an end
    // with an error.
    std::optional<CURLcode> ended()
    {
        std::lock_guard lock(mutex_);
        return code_;
    }
    std::string body()
    {
        std::lock_guard lock(mutex_);
        return body_;
    }

  private:
    std::mutex mutex_;
    std::string body_;
    std::optional<CURLcode> code_;
    // Declared last so that the mutex, the body and the code exist before the thread starts using
    // them.
    std::thread thread_;
};

TEST_F(StandinStoreTest, AHeldDownloadStopsHalfwayUntilReleasedAndTheStoreStopLetsItGo)
{
    StandinDownloads downloads(store);
    const std::string content(100'000, 'x');
    downloads.addFile("Held.dmg", content, {});
    // The hook asks for a hold on every request, so it is release() and hold() that decide whether
    // a download really stops.
    downloads.setFaultHook([](const StandinRequest &) { return DownloadFault::Held; });
    {
        Fetch fetch(downloads.url("Held.dmg"));
        // Half, then a byte now and then: never the whole while held.
        ASSERT_TRUE(OrvelleTest::waitUntil([&] { return fetch.received() >= content.size() / 2 + 3; }));
        // For 100,000 bytes the wait ends at 50,003 or more: past the half, so the slow trickle
        // has begun, yet the transfer must be neither ended nor complete.
        EXPECT_FALSE(fetch.ended());
        EXPECT_LT(fetch.received(), content.size());
        downloads.release();
        ASSERT_TRUE(OrvelleTest::waitUntil([&] { return fetch.ended().has_value(); }));
        EXPECT_EQ(fetch.ended(), CURLE_OK);
        EXPECT_TRUE(fetch.body() == content);
        // Released, later ones come whole at once.
        EXPECT_TRUE(httpFetch(downloads.url("Held.dmg")).body == content);
    }
    // Holding again after the release shows that the switch works in both directions and gives
    // stop() a transfer in progress to end.
    downloads.hold();
    Fetch fetch(downloads.url("Held.dmg"));
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return fetch.received() >= content.size() / 2; }));
    store.stop(); // returns: the held answer lets go, and the exchange ends
    EXPECT_TRUE(OrvelleTest::waitUntil([&] { return fetch.ended().has_value(); }));
}

TEST_F(StandinStoreTest, FilesComeOnlyFromInsideTheRoot)
{
    const auto root = OrvelleTest::makeTemporaryFolder("root");
    std::filesystem::create_directories(root / "pages");
    std::ofstream(root / "pages/manifest.json") << R"({"ok":true})";
    // The secret lies beside the root, where both forms of ".." lead, and a link within the root
    // points to it as well.
    std::ofstream(root.parent_path() / "secret.txt") << "secret";
    std::filesystem::create_symlink(root.parent_path() / "secret.txt", root / "pages/link.txt");
    store.files("/static/", root);

    const auto file = httpFetch(store.url("/static/pages/manifest.json"));
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, R"({"ok":true})");
    EXPECT_EQ(file.header("Content-Type"), "application/json");
    // Folders are refused like the ways out of the root, with the same 404, so the answer does not
    // tell the cases apart.
    for (const std::string path : {"/static/pages/", "/static/pages", "/static/../secret.txt",
                                   "/static/pages/%2e%2e/%2e%2e/secret.txt", "/static/pages/link.txt"}) {
        SCOPED_TRACE(path);
        // The last argument keeps libcurl from resolving ".." itself before sending; otherwise the
        // store would never see these paths as written.
        const auto refused = httpFetch(store.url(path), "GET", {}, {}, true);
        EXPECT_EQ(refused.status, 404);
        EXPECT_EQ(refused.body.find("secret"), std::string::npos);
    }
}

TEST(StandinStorePorts, FreePortsAreDistinctAndATakenPortIsAnError)
{
    StandinStore first, second, third;
    ASSERT_TRUE(first.start());
    ASSERT_TRUE(second.start());
    EXPECT_NE(first.port(), second.port());
    EXPECT_EQ(first.baseURL(), "http://127.0.0.1:" + std::to_string(first.port()) + "/");

    Platform::Error error;
    // The first store still holds its port, so starting on it must fail and fill in the error.
    EXPECT_FALSE(third.start(first.port(), &error));
    EXPECT_EQ(error.domain, "StandinStore");
    EXPECT_FALSE(error.message.empty());

    // The port is noted before stopping, so that the last request goes to the very address the
    // store has just given up.
    const std::uint16_t port = first.port();
    first.stop();
    EXPECT_NE(httpFetch("http://127.0.0.1:" + std::to_string(port) + "/").code, CURLE_OK);
}

} // namespace
