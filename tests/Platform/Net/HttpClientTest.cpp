/*
 * Runs the HTTP client against a local test server and checks what each request sends, which hooks
 * see the response, and how a transfer ends. Most tests go through a fixture helper that starts a
 * request and drives the main loop until its completion arrives there. Hooks can stop a transfer
 * at a redirect, at the response headers or at a piece of the body, and each ending is told apart
 * by its error code. The later tests start tasks directly to check the completion thread,
 * cancellation and the client's destruction.
 */
#include "Platform/Net/HttpClient.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Net/HttpError.hpp"
#include "tests/Platform/Net/TestHttpServer.hpp"
#include "tests/support/LoopbackPort.hpp"
#include "tests/support/MainLoop.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Platform;
using OrvelleTest::TestHttpServer;

namespace {

// Each test gets a new client with a jar of its own, so no cookies pass between tests; the server
// is shared by them all. The agent name given here is what the header checks look for.
class HttpClientTest : public testing::Test {
  protected:
    HttpClientTest() : client(HttpClient::Configuration{"OrvelleTest/1", std::make_shared<CookieJar>()}) {}

    // Runs the request with completion on the main thread, driving the main loop.
    HttpResult fetch(const HttpRequest &request, HttpTaskHandlers handlers = {})
    {
        std::optional<HttpResult> result;
        // This replaces an onComplete set by the caller, while the other hooks pass through. It
        // runs on the thread that polls the result, so the optional needs no lock.
        handlers.onComplete = [&](const HttpResult &r) { result = r; };
        client.start(request, std::move(handlers));
        EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return result.has_value(); }));
        // If the wait gave up, the failed expectation is already recorded, and an empty result is
        // returned instead of reading an optional without a value.
        return result.value_or(HttpResult{});
    }

    TestHttpServer &server = TestHttpServer::shared();
    HttpClient client;
};

} // namespace

TEST_F(HttpClientTest, GetPostAndHeadCarryHeadersAndBody)
{
    HttpRequest get(HttpMethod::Get, server.url("/echo"));
    get.headers.add("X-Custom", "one");
    HttpResult got = fetch(get);
    ASSERT_TRUE(got.ok()) << got.error->localizedDescription();
    EXPECT_EQ(got.response.statusCode, 200);
    EXPECT_NE(got.response.body.find("GET /echo\n"), std::string::npos);
    EXPECT_NE(got.response.body.find("X-Custom: one\n"), std::string::npos);
    EXPECT_NE(got.response.body.find("User-Agent: OrvelleTest/1\n"), std::string::npos);
    // Compressed bodies are opt-in.
    EXPECT_EQ(got.response.body.find("Accept-Encoding"), std::string::npos);
    // Header names compare without case; repeated fields are all kept.
    EXPECT_EQ(got.response.headers.value("CONTENT-TYPE"), "text/plain");
    EXPECT_EQ(got.response.headers.values("X-Repeat"), (std::vector<std::string>{"a", "b"}));
    // The length announced in the header must agree with the bytes that arrived.
    EXPECT_EQ(got.response.expectedContentLength(), static_cast<std::int64_t>(got.response.body.size()));

    HttpRequest post(HttpMethod::Post, server.url("/echo"));
    post.headers.add("Content-Type", "text/xml");
    // A User-Agent set on the request replaces the client's own; the last check on this reply
    // makes sure that both are not sent.
    post.headers.add("User-Agent", "Caller/2");
    post.body = "<methodCall/>";
    HttpResult posted = fetch(post);
    ASSERT_TRUE(posted.ok());
    EXPECT_NE(posted.response.body.find("POST /echo\n"), std::string::npos);
    EXPECT_NE(posted.response.body.find("Content-Type: text/xml\n"), std::string::npos);
    // The echo puts an empty line between headers and body, so this match proves that the text
    // came as the body and not as a header.
    EXPECT_NE(posted.response.body.find("\n\n<methodCall/>"), std::string::npos);
    EXPECT_NE(posted.response.body.find("User-Agent: Caller/2\n"), std::string::npos);
    EXPECT_EQ(posted.response.body.find("OrvelleTest/1"), std::string::npos);

    HttpResult head = fetch(HttpRequest(HttpMethod::Head, server.url("/bytes")));
    ASSERT_TRUE(head.ok());
    EXPECT_EQ(head.response.statusCode, 200);
    EXPECT_TRUE(head.response.body.empty());
    // A HEAD reply has no body, so the 100 can only come from the Content-Length header.
    EXPECT_EQ(head.response.expectedContentLength(), 100);
    EXPECT_EQ(head.response.lastModified(), "Wed, 21 Oct 2015 07:28:00 GMT");
}

TEST_F(HttpClientTest, RangeRequestGetsPartialContent)
{
    HttpRequest request(HttpMethod::Get, server.url("/bytes"));
    // The arguments are offset and length, while the header names the last byte inclusively: 12 +
    // 5 - 1 = 16, hence "bytes 12-16/100" below.
    request.range = ByteRange::ofLength(12, 5);
    HttpResult result = fetch(request);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response.statusCode, 206);
    EXPECT_EQ(result.response.body, "23456");
    // For a partial reply this is the length of the part, not the 100 bytes of the whole.
    EXPECT_EQ(result.response.expectedContentLength(), 5);
    EXPECT_EQ(result.response.headers.value("Content-Range"), "bytes 12-16/100");
}

TEST_F(HttpClientTest, RedirectIsFollowedAndFinalUrlReported)
{
    std::string seenInHook;
    HttpTaskHandlers handlers;
    // Returning true lets the transfer go on to the body.
    handlers.onResponse = [&](const HttpResponse &response) {
        seenInHook = response.url + " " + std::to_string(response.statusCode);
        return true;
    };
    HttpResult result = fetch(HttpRequest(HttpMethod::Get, server.url("/redirect?to=/bytes")), handlers);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.response.statusCode, 200);
    EXPECT_EQ(result.response.url, server.url("/bytes"));
    EXPECT_EQ(result.response.body, TestHttpServer::bytesBody());
    // The hook sees only the final response, not the redirect.
    EXPECT_EQ(seenInHook, server.url("/bytes") + " 200");
}

TEST_F(HttpClientTest, RedirectHookJudgesEveryHopBeforeItIsFollowed)
{
    std::vector<std::pair<std::string, std::string>> hops;
    // %3F and %3D are an encoded ? and =, so the outer target decodes to /redirect?to=/bytes. That
    // gives two hops: first to that address, then to /bytes.
    HttpRequest request(HttpMethod::Get, server.url("/redirect?to=/redirect%3Fto%3D/bytes"));
    request.allowRedirect = [&](const std::string &from, const std::string &to) {
        hops.emplace_back(from, to);
        return true;
    };
    HttpResult followed = fetch(request);
    ASSERT_TRUE(followed.ok());
    EXPECT_EQ(followed.response.body, TestHttpServer::bytesBody());
    ASSERT_EQ(hops.size(), 2u);
    // The hops form a chain: the target of the first is the address the second comes from.
    EXPECT_EQ(hops[0].second, hops[1].first);
    EXPECT_EQ(hops[1].second, server.url("/bytes"));

    // Refused: the transfer ends at the hop, as a refused response, and the target is never asked.
    request.allowRedirect = [](const std::string &, const std::string &to) {
        return to.find("/bytes") == std::string::npos;
    };
    // The first hop's target, /redirect?to=/bytes, already contains "/bytes", so the hook refuses
    // there and the second hop is not reached.
    HttpResult refused = fetch(request);
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, HttpErrorCode::Cancelled);
    // Cancelled is also the code of a task the caller cancelled; the Refused entry in userInfo
    // marks this one as a hook's decision.
    EXPECT_TRUE(Platform::find(refused.error->userInfo, "Refused"));
    EXPECT_TRUE(refused.response.body.empty());
}

TEST_F(HttpClientTest, TransportFailuresMapToErrorCodes)
{
    struct Case {
        const char *name;
        std::string url;
        double idleTimeout;
        std::int64_t code;
    };
    // The two redirect rows show that the limit on schemes holds for a redirect's target as well
    // as for the first URL. Only the stalled row has a short idle timeout, so that it ends soon;
    // the rest keep 30 so that a timeout does not come before the failure they are meant to show.
    const Case cases[] = {
        {"redirect to file", server.url("/redirect?to=file:///etc/hostname"), 30,
         HttpErrorCode::UnsupportedURL},
        {"redirect to ftp", server.url("/redirect?to=ftp://127.0.0.1/x"), 30, HttpErrorCode::UnsupportedURL},
        {"non-http scheme", "file:///etc/hostname", 30, HttpErrorCode::UnsupportedURL},
        {"redirect loop", server.url("/loop"), 30, HttpErrorCode::TooManyRedirects},
        {"stalled body", server.url("/stall"), 1, HttpErrorCode::TimedOut},
        {"dropped connection", server.url("/drop"), 30, HttpErrorCode::NetworkConnectionLost},
        {"nothing listening", "http://127.0.0.1:" + std::to_string(OrvelleTest::unusedLoopbackPort()) + "/", 30,
         HttpErrorCode::CannotConnectToHost},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest request(HttpMethod::Get, c.url);
        request.idleTimeout = c.idleTimeout;
        // Low enough to end the loop quickly, yet above the single redirect that the file and ftp
        // rows need.
        request.maxRedirects = 3;
        HttpResult result = fetch(request);
        ASSERT_TRUE(result.error.has_value());
        EXPECT_EQ(result.error->domain, "HttpClient");
        EXPECT_EQ(result.error->code, c.code) << result.error->localizedDescription();
        EXPECT_TRUE(find(result.error->userInfo, "CurlCode"));
    }
}

TEST_F(HttpClientTest, ResponseHookRefuses404BeforeItsBody)
{
    bool bodySeen = false;
    HttpTaskHandlers handlers;
    handlers.onResponse = [](const HttpResponse &response) { return response.statusCode != 404; };
    // The assignment also yields true, so this sink would accept the bytes; only the response hook
    // can be what ends the transfer.
    handlers.onData = [&](std::string_view) { return bodySeen = true; };
    HttpResult refused = fetch(HttpRequest(HttpMethod::Get, server.url("/missing")), handlers);
    ASSERT_TRUE(refused.error.has_value());
    EXPECT_EQ(refused.error->code, HttpErrorCode::Cancelled);
    // The status and headers of a refused response stay readable beside the error.
    EXPECT_EQ(refused.response.statusCode, 404);
    EXPECT_EQ(refused.response.bytesReceived, 0u);
    EXPECT_FALSE(bodySeen);

    // Without a hook a 404 is a complete answer, for the caller to judge.
    HttpResult plain = fetch(HttpRequest(HttpMethod::Get, server.url("/missing")));
    EXPECT_TRUE(plain.ok());
    EXPECT_EQ(plain.response.statusCode, 404);
    EXPECT_FALSE(plain.response.isSuccessStatus());
    EXPECT_EQ(plain.response.body.size(), 64u * 1024);
}

TEST_F(HttpClientTest, BodyStreamsToSinkWithProgress)
{
    std::string streamed;
    std::int64_t lastReceived = 0, lastExpected = 0;
    HttpTaskHandlers handlers;
    // A body may come in several pieces, so they are appended; returning true asks for more.
    handlers.onData = [&](std::string_view bytes) {
        streamed.append(bytes);
        return true;
    };
    handlers.onProgress = [&](std::int64_t received, std::int64_t expected) {
        lastReceived = received;
        lastExpected = expected;
    };
    HttpResult result = fetch(HttpRequest(HttpMethod::Get, server.url("/bytes")), handlers);
    ASSERT_TRUE(result.ok());
    // With a sink set, the bytes go there and are not gathered in the response as well.
    EXPECT_TRUE(result.response.body.empty());
    EXPECT_EQ(streamed, TestHttpServer::bytesBody());
    EXPECT_EQ(lastReceived, 100);
    EXPECT_EQ(lastExpected, 100);

    // A sink that returns false counts as a failed write, with a code of its own, unlike the
    // Cancelled that a refusing response hook gives.
    handlers.onData = [](std::string_view) { return false; };
    HttpResult failed = fetch(HttpRequest(HttpMethod::Get, server.url("/bytes")), handlers);
    ASSERT_TRUE(failed.error.has_value());
    EXPECT_EQ(failed.error->code, HttpErrorCode::CannotWriteBody);
}

TEST_F(HttpClientTest, CompletionRunsOnTheThreadAskedFor)
{
    // One completion runs on the main thread and the other on the network thread, so the counter
    // is atomic. Each handler sets its flag before it counts, so both flags are ready once the
    // count is 2.
    std::atomic<int> done = 0;
    // Both start at the opposite of the expected value, so a handler that never set its flag fails
    // the test.
    bool mainOnMain = false, networkOnMain = true;
    HttpTaskHandlers onMain;
    onMain.onComplete = [&](const HttpResult &) {
        mainOnMain = MainQueue::isMainThread();
        ++done;
    };
    HttpTaskHandlers onNetwork;
    onNetwork.completionThread = CompletionThread::Network;
    onNetwork.onComplete = [&](const HttpResult &) {
        networkOnMain = MainQueue::isMainThread();
        ++done;
    };
    client.start(HttpRequest(HttpMethod::Get, server.url("/bytes")), onMain);
    client.start(HttpRequest(HttpMethod::Get, server.url("/bytes")), onNetwork);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return done == 2; }));
    EXPECT_TRUE(mainOnMain);
    EXPECT_FALSE(networkOnMain);
}

TEST_F(HttpClientTest, PerformSyncWaitsOnWorkerAndRefusesMainThread)
{
    HttpResult result;
    std::thread worker(
        [&] { result = client.performSync(HttpRequest(HttpMethod::Get, server.url("/bytes"))); });
    // The worker writes result, and the join must come before it is read here.
    worker.join();
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.response.body, TestHttpServer::bytesBody());

    // The test body itself runs on the main thread, where the call throws instead of blocking the
    // main loop.
    EXPECT_THROW(client.performSync(HttpRequest(HttpMethod::Get, server.url("/bytes"))), std::logic_error);
}

TEST_F(HttpClientTest, CancelByUrlLeavesOtherUrlsRunning)
{
    // A stalled request does not finish by itself, so the counts below change only through
    // cancelling. The two URLs differ only in their query, which shows that tasks are matched by
    // the whole URL.
    const std::string first = server.url("/stall?n=1"), second = server.url("/stall?n=2");
    std::vector<HttpResult> firstResults;
    std::optional<HttpResult> secondResult;
    HttpTaskHandlers toFirst;
    // A list, not an optional, so that a completion delivered twice would show as an extra entry.
    toFirst.onComplete = [&](const HttpResult &r) { firstResults.push_back(r); };
    HttpTaskHandlers toSecond;
    toSecond.onComplete = [&](const HttpResult &r) { secondResult = r; };
    client.start(HttpRequest(HttpMethod::Get, first), toFirst);
    client.start(HttpRequest(HttpMethod::Get, first), toFirst);
    auto secondTask = client.start(HttpRequest(HttpMethod::Get, second), toSecond);

    EXPECT_EQ(client.countTasks(first), 2u);
    EXPECT_EQ(client.countTasks(second), 1u);
    EXPECT_EQ(client.countTasks(server.url("/elsewhere")), 0u);

    client.cancelTasks(first);
    // The count falls as soon as cancelTasks returns, although the completions still wait for the
    // main loop to run.
    EXPECT_EQ(client.countTasks(first), 0u);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return firstResults.size() == 2; }));
    for (const auto &r : firstResults)
        EXPECT_EQ(r.error.value_or(Error{}).code, HttpErrorCode::Cancelled);
    // The main loop has run by now, so a wrongly cancelled second task would have had the chance
    // to report.
    EXPECT_FALSE(secondResult);
    EXPECT_EQ(client.countTasks(second), 1u);

    secondTask->cancel();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return secondResult.has_value(); }));
    EXPECT_EQ(secondResult->error.value_or(Error{}).code, HttpErrorCode::Cancelled);
    EXPECT_TRUE(secondTask->isFinished());
}

TEST_F(HttpClientTest, CancelAllAndDestructionEndEveryTaskOnce)
{
    // A plain int will do, as these completions arrive on the main thread; atExit below is counted
    // on the network thread and must be atomic.
    int completions = 0;
    HttpTaskHandlers handlers;
    handlers.onComplete = [&](const HttpResult &r) {
        EXPECT_EQ(r.error.value_or(Error{}).code, HttpErrorCode::Cancelled);
        ++completions;
    };
    client.start(HttpRequest(HttpMethod::Get, server.url("/stall")), handlers);
    client.start(HttpRequest(HttpMethod::Get, server.url("/stall")), handlers);
    client.cancelAll();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return completions == 2; }));

    std::atomic<int> atExit = 0;
    {
        // The inner scope destroys the client while its task is still stalled; the destructor has
        // to end the task and wait for its completion.
        HttpClient shortLived;
        HttpTaskHandlers onNetwork;
        // The main loop does not run between the end of the scope and the check, so a completion
        // meant for the main thread could not have arrived in time.
        onNetwork.completionThread = CompletionThread::Network;
        onNetwork.onComplete = [&](const HttpResult &) { ++atExit; };
        shortLived.start(HttpRequest(HttpMethod::Get, server.url("/stall")), onNetwork);
    }
    EXPECT_EQ(atExit, 1);
    // Gives a second completion of the tasks cancelled earlier time to show itself before the
    // final count.
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(completions, 2);
}
