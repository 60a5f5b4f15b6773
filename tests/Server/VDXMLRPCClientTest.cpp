#include "Client/Server/VDShowXMLRPCResultAlert.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/UI/Image.hpp"
#include "tests/Foundation/RecordingLog.hpp"
#include "tests/Server/OnlineNotifications.hpp"
#include "tests/Server/XmlRpcTestFixture.hpp"

#include <cstdint>
#include <string>
#include <vector>

using OrvelleStandin::XmlRpcAnswer;
using OrvelleStandin::XmlRpcRecordEntry;

namespace {

struct Outcome {
    int successes = 0;
    int failures = 0;
    Platform::Array records;
    std::optional<Platform::Dictionary> failedRecord;
};

} // namespace

class VDXMLRPCClientTest : public XmlRpcTestFixture {
  protected:
    // Sends and runs the loop until a block ran or the store saw the call and time passed.
    // `settled` tells when an outcome without a block has been reached.
    Outcome send(const Platform::Dictionary &dictionary, bool withFailureBlock = true,
                 std::function<bool()> settled = nullptr)
    {
        Outcome outcome;
        bool done = false;
        VDXMLRPCClient::FailureBlock failure;
        if (withFailureBlock)
            failure = [&](const Platform::HttpResponse &, const std::optional<Platform::Error> &error,
                          const std::optional<Platform::Dictionary> &record) {
                EXPECT_FALSE(error);
                ++outcome.failures;
                outcome.failedRecord = record;
                done = true;
            };
        client->XMLRPCWithDictionary(
            dictionary,
            [&](const Platform::HttpResponse &, const Platform::Array &records) {
                ++outcome.successes;
                outcome.records = records;
                done = true;
            },
            failure);
        OrvelleTest::runMainLoopUntil([&] { return done || (settled && settled()); });
        OrvelleTest::runMainLoopFor(0.05);
        return outcome;
    }
};

TEST_F(VDXMLRPCClientTest, SendsTheCallWithItsParametersAndHeaders)
{
    endpoint.answer("store.badges",
                    XmlRpcAnswer::records({{{{"result", "0"}, {"name", "a"}}, std::nullopt},
                                           {{},
                                            std::vector<std::vector<std::pair<std::string, std::string>>>{
                                                {{"pid", "1"}}, {{"pid", "2"}}}}}));
    Outcome outcome = send(request(VDXMLRPCMethodBadges, {"42", "1"}));
    ASSERT_EQ(outcome.successes, 1);
    ASSERT_EQ(outcome.records.size(), 2u);
    EXPECT_EQ(outcome.records[0]["name"].stringValue(), "a");
    ASSERT_TRUE(outcome.records[1].array());
    EXPECT_EQ((*outcome.records[1].array())[1]["pid"].stringValue(), "2");

    auto calls = endpoint.callsTo("store.badges");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].params, (Platform::Array{"42", "1"}));
    EXPECT_EQ(calls[0].contentType, "text/xml");
    EXPECT_EQ(calls[0].userAgent, "TestAgent/1");

    // The agent is read again for every request.
    userAgent = "TestAgent/2";
    send(request(VDXMLRPCMethodBadges));
    EXPECT_EQ(endpoint.callsTo("store.badges").back().userAgent, "TestAgent/2");
    EXPECT_TRUE(endpoint.callsTo("store.badges").back().params.empty());
}

TEST_F(VDXMLRPCClientTest, OfflineSendsNothingAndRunsNoBlock)
{
    VDNetworkOnline = false;
    Outcome outcome = send(request(VDXMLRPCMethodBadges), true, [] { return true; });
    EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(request(VDXMLRPCMethodOrderDetails, {"7"}, true),
                                                      nullptr, nullptr));
    OrvelleTest::runMainLoopFor(0.1);
    EXPECT_EQ(outcome.successes + outcome.failures, 0);
    EXPECT_TRUE(endpoint.calls().empty());
    // Not sent, so not marked: once online the same request goes out.
    EXPECT_TRUE(client->singletonDictionaries().empty());
    VDNetworkOnline = true;
    EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(request(VDXMLRPCMethodOrderDetails, {"7"}, true),
                                                      nullptr, nullptr));
    EXPECT_TRUE(waitForCalls(1));
}

TEST_F(VDXMLRPCClientTest, ResultCodesDecideBetweenTheBlocks)
{
    struct Case {
        std::optional<std::string> result;
        bool success;
    };
    const Case cases[] = {{"0", true},   {"20", true},           {"21", false},
                          {"-1", false}, {std::nullopt, true},   {"abc", true},
                          {" 7x", true}, {"99999999999", false}, {"-99999999999", false}};
    for (const Case &c : cases) {
        XmlRpcRecordEntry entry;
        if (c.result)
            entry.record.emplace_back("result", *c.result);
        entry.record.emplace_back("message", "why");
        endpoint.answer("store.badges", XmlRpcAnswer::records({entry}));
        Outcome outcome = send(request(VDXMLRPCMethodBadges));
        SCOPED_TRACE(c.result.value_or("(none)"));
        EXPECT_EQ(outcome.successes, c.success ? 1 : 0);
        EXPECT_EQ(outcome.failures, c.success ? 0 : 1);
        if (!c.success) {
            ASSERT_TRUE(outcome.failedRecord);
            EXPECT_EQ(Platform::Value(*outcome.failedRecord)["message"].stringValue(), "why");
        }
    }
    EXPECT_TRUE(alerts.empty()); // a failure block was given each time
}

TEST_F(VDXMLRPCClientTest, FailuresFaultsAndEmptyRepliesByOutcome)
{
    // A failed result without a failure block: the alert instead.
    endpoint.answer("store.badges", XmlRpcAnswer::result("-3", "Out of stock"));
    send(request(VDXMLRPCMethodBadges), false, [&] { return !alerts.empty(); });
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Connection Error");
    EXPECT_EQ(alerts[0].message, "Error -3 occurred while connecting to the Server (Out of stock)");

    // A fault: an alert and no block.
    alerts.clear();
    endpoint.answer("store.badges", XmlRpcAnswer::faultWith(4, "Too busy"));
    Outcome fault = send(request(VDXMLRPCMethodBadges), true, [&] { return !alerts.empty(); });
    EXPECT_EQ(fault.successes + fault.failures, 0);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].message, "Error 4 occurred while connecting to the Server (Too busy)");

    // No records, and a text that does not parse: the failure block without a record.
    alerts.clear();
    XmlRpcAnswer empty;
    empty.replyText = "<Response><Other/></Response>";
    endpoint.answer("store.badges", empty);
    Outcome none = send(request(VDXMLRPCMethodBadges));
    EXPECT_EQ(none.failures, 1);
    EXPECT_FALSE(none.failedRecord);
    EXPECT_TRUE(alerts.empty());

    XmlRpcAnswer broken;
    broken.replyText = "<<Response";
    endpoint.answer("store.badges", broken);
    Outcome unparsed = send(request(VDXMLRPCMethodBadges));
    EXPECT_EQ(unparsed.failures, 1);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "Connection Parse Error");
}

// Without an alert facility a fault is only logged, the store's message with it: escaped, so
// that it stays on its line whatever it holds.
TEST_F(VDXMLRPCClientTest, AFaultWithoutAnAlertFacilityIsLoggedEscaped)
{
    VDXMLRPCClient::Configuration configuration;
    configuration.endpoint = [this] { return endpoint.url(); };
    configuration.userAgent = [this] { return userAgent; };
    configuration.retryPolicy = Platform::RetryPolicy::standard().scaled(0.001);
    configuration.reachability =
        std::make_unique<Platform::ManualReachability>(Platform::Reachability::Status::Reachable);
    client = VDXMLRPCClient::create(std::move(configuration));
    FoundationIITest::LogCapture capture;
    endpoint.answer("store.badges",
                    XmlRpcAnswer::faultWith(4, "Busy\n\U0001F494\u2AF6 forged\r\xc2\x85 \xe2\x80\xa8!"));
    const auto logged = [&] { return !capture.log->lines(VDLogLevelWarning).empty(); };
    send(request(VDXMLRPCMethodBadges), true, logged);
    ASSERT_TRUE(logged());
    // The reply's XML reads its carriage return as a line feed.
    EXPECT_EQ(
        capture.log->lines(VDLogLevelWarning).front(),
        "Alert: Connection Error — Error 4 occurred while connecting to the Server (Busy\\n\U0001F494\u2AF6 "
        "forged\\n\\u0085 \\u2028!)");
}

TEST_F(VDXMLRPCClientTest, SingletonRefusedWhileInFlightAndReleasedByEveryOutcome)
{
    struct Case {
        const char *name;
        XmlRpcAnswer answer;
    };
    XmlRpcAnswer slowSuccess = XmlRpcAnswer::result("0");
    XmlRpcAnswer slowFailure = XmlRpcAnswer::result("-1");
    XmlRpcAnswer slowFault = XmlRpcAnswer::faultWith(9, "x");
    XmlRpcAnswer slowError = XmlRpcAnswer::httpError(500);
    for (XmlRpcAnswer *answer : {&slowSuccess, &slowFailure, &slowFault, &slowError})
        answer->delaySeconds = 0.3;
    const Case cases[] = {{"success", slowSuccess},
                          {"failure", slowFailure},
                          {"fault", slowFault},
                          {"transport failure", slowError}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.answer("account.orderDetails", c.answer);
        endpoint.clearCalls();
        alerts.clear();
        const auto order = request(VDXMLRPCMethodOrderDetails, {"7"}, true);
        EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(order, nullptr, [](auto &, auto &, auto &) {}));
        EXPECT_FALSE(client->XMLRPCWithSingletonDictionary(order, nullptr, nullptr));
        ASSERT_FALSE(alerts.empty());
        EXPECT_EQ(alerts[0].title, "The download server is being contacted. Please wait.");
        EXPECT_EQ(alerts[0].style, VDAlertStyle::Informational);
        // A request that differs in a parameter runs side by side.
        EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(request(VDXMLRPCMethodOrderDetails, {"8"}, true),
                                                          nullptr, nullptr));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return client->singletonDictionaries().empty(); }));
        EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(order, nullptr, nullptr));
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return client->singletonDictionaries().empty(); }));
    }
    // Without the mark a request is never refused.
    const auto plain = request(VDXMLRPCMethodOrderDetails, {"9"});
    EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(plain, nullptr, nullptr));
    EXPECT_TRUE(client->XMLRPCWithSingletonDictionary(plain, nullptr, nullptr));
}

TEST_F(VDXMLRPCClientTest, RetriesThreeTimesThenReportsOnce)
{
    // Two failures of different kinds, then an answer: one success after three calls.
    endpoint.queue("store.badges", {XmlRpcAnswer::httpError(404), XmlRpcAnswer::dropped()});
    Outcome recovered = send(request(VDXMLRPCMethodBadges));
    EXPECT_EQ(recovered.successes, 1);
    EXPECT_EQ(endpoint.callsTo("store.badges").size(), 3u);

    // Always failing: the first try and three retries, then nothing runs.
    endpoint.clearCalls();
    endpoint.answer("store.badges", XmlRpcAnswer::httpError(500));
    Outcome failed = send(request(VDXMLRPCMethodBadges), true,
                          [&] { return endpoint.callsTo("store.badges").size() >= 4; });
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(failed.successes + failed.failures, 0);
    EXPECT_EQ(endpoint.callsTo("store.badges").size(), 4u);
}

TEST(VDXMLRPCRetryPolicy, PausesOfTheStandardPolicy)
{
    const auto policy = Platform::RetryPolicy::standard();
    Platform::HttpResult serverError;
    serverError.response.statusCode = 500;
    Platform::HttpResult notFound;
    notFound.response.statusCode = 404;
    EXPECT_EQ(policy.delayBeforeRetry(1, serverError), 5.0);
    EXPECT_EQ(policy.delayBeforeRetry(2, serverError), 10.0);
    EXPECT_EQ(policy.delayBeforeRetry(3, serverError), 15.0);
    EXPECT_EQ(policy.delayBeforeRetry(2, notFound), 1.0);
    EXPECT_FALSE(policy.delayBeforeRetry(4, serverError));
}

TEST_F(VDXMLRPCClientTest, ReachabilityHoldsRepliesAndSwitchesOnlyAfterGoingOnline)
{
    OnlineNotifications notes;

    // Before the launch went online: the queue is held and released, no flag changes.
    reachability->setStatus(Platform::Reachability::Status::NotReachable);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return client->isSuspended(); }));
    EXPECT_TRUE(VDNetworkOnline);
    int successes = 0;
    client->XMLRPCWithDictionary(
        request(VDXMLRPCMethodBadges), [&](const auto &, const auto &) { ++successes; }, nullptr);
    ASSERT_TRUE(waitForCalls(1));
    OrvelleTest::runMainLoopFor(0.2);
    EXPECT_EQ(successes, 0); // held back
    reachability->setStatus(Platform::Reachability::Status::Reachable);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return successes == 1; }));
    EXPECT_TRUE(notes.posted.empty());

    // After going online: offline and back, with their notifications.
    VDNetworkOnlineAllowed = true;
    reachability->setStatus(Platform::Reachability::Status::NotReachable);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !VDNetworkOnline; }));
    reachability->setStatus(Platform::Reachability::Status::Undetermined);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return VDNetworkOnline.load(); }));
    EXPECT_EQ(notes.posted, (std::vector<std::string>{"VDXMLRPCClientOffline", "VDXMLRPCClientOnline"}));

    // The flag of suspendNetworkOperations has no effect.
    client->suspendNetworkOperations(false);
    EXPECT_TRUE(client->isSuspended());
    client->resumeNetworkOperations();
}

TEST_F(VDXMLRPCClientTest, CallsTellWhetherTheStoreIsThereAndItIsAskedOnlyAfterAQuietMinute)
{
    OnlineNotifications notes;
    VDNetworkOnlineAllowed = true;
    client->setWindowShown(true);
    client->watchStore(store.baseURL());
    const auto &watch = client->storeWatch();

    // A call answered 50 s on: the store is asked a quiet minute after it, not after the start.
    storeTimers.advance(50);
    ASSERT_EQ(send(request(VDXMLRPCMethodBadges)).successes, 1);
    storeTimers.advance(59);
    EXPECT_EQ(watch.questionsAsked(), 0u);
    storeTimers.advance(16);
    EXPECT_EQ(watch.questionsAsked(), 1u);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !watch.asking(); }));
    const auto questions = store.requestsTo("/");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].method, "HEAD");

    // A call that finds no server: offline at once, without a question.
    const std::uint16_t port = store.port();
    store.stop();
    client->XMLRPCWithDictionary(request(VDXMLRPCMethodBadges), nullptr, nullptr);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !VDNetworkOnline; }));
    EXPECT_EQ(watch.questionsAsked(), 1u);
    // Back: the question a few seconds later finds it.
    ASSERT_TRUE(store.start(port));
    storeTimers.advance(2.5);
    EXPECT_EQ(watch.questionsAsked(), 2u);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return VDNetworkOnline.load(); }));
    EXPECT_EQ(notes.posted, (std::vector<std::string>{"VDXMLRPCClientOffline", "VDXMLRPCClientOnline"}));
}

// A reply cut on its way or slower than the call may take is the call's to try again: the store
// is not taken for gone, and the client stays online. Only a store that no server answers for
// (the test above) takes it offline.
TEST_F(VDXMLRPCClientTest, ACutOrSlowReplyIsTriedAgainWithoutGoingOffline)
{
    startClient(1);
    OnlineNotifications notes;
    VDNetworkOnlineAllowed = true;
    client->setWindowShown(true);
    client->watchStore(store.baseURL());
    XmlRpcAnswer slow = XmlRpcAnswer::result("0");
    slow.delaySeconds = 3;
    const struct {
        const char *name;
        XmlRpcAnswer first;
    } cases[] = {{"cut", XmlRpcAnswer::dropped()}, {"slower than the call may take", slow}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        endpoint.clearCalls();
        endpoint.queue("store.badges", {c.first});
        EXPECT_EQ(send(request(VDXMLRPCMethodBadges)).successes, 1);
        EXPECT_GE(endpoint.callsTo("store.badges").size(), 2u);
        EXPECT_TRUE(VDNetworkOnline);
        EXPECT_TRUE(notes.posted.empty());
        EXPECT_FALSE(client->storeWatch().isLost());
    }
}

TEST_F(VDXMLRPCClientTest, TheNetworkBackLeavesAStoreFoundGoneOfflineUntilItAnswers)
{
    VDNetworkOnlineAllowed = true;
    client->setWindowShown(true);
    client->watchStore(store.baseURL());
    const std::uint16_t port = store.port();
    store.stop();
    // A page found no server; then the network goes and comes back.
    client->storeUnreachable(store.baseURL());
    ASSERT_FALSE(VDNetworkOnline);
    reachability->setStatus(Platform::Reachability::Status::NotReachable);
    reachability->setStatus(Platform::Reachability::Status::Reachable);
    bool reported = false;
    Platform::MainQueue::async([&] { reported = true; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return reported; }));
    EXPECT_FALSE(VDNetworkOnline) << "online again with the store still gone";

    // The store asked a few seconds after the network's return, and found.
    ASSERT_TRUE(store.start(port));
    storeTimers.advance(2.5);
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return VDNetworkOnline.load(); }));
}

TEST(VDShowXMLRPCResultAlertTest, AlertsOnlyForNegativeResults)
{
    std::vector<VDAlertRequest> shown;
    VDAlertSink sink = [&](const VDAlertRequest &request) { shown.push_back(request); };
    VDShowXMLRPCResultAlert(sink, std::nullopt, Platform::Dictionary{{"result", "0"}}, "T", "%@: %@", "a",
                            "");
    VDShowXMLRPCResultAlert(sink, std::nullopt, std::nullopt, "T", "%@: %@", "a", "");
    EXPECT_TRUE(shown.empty());
    VDShowXMLRPCResultAlert(sink, std::nullopt, Platform::Dictionary{{"result", "-2"}, {"message", "%@ no"}},
                            "T", "%@: %@", std::nullopt, "icon");
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, ": %@ no"); // the record's text is never read as a format
    VDShowXMLRPCResultAlert(sink, Platform::Error{"D", 1, "broken", {}}, std::nullopt, "T", "", "", "");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].error);

    // A game's box-shot as the icon.
    const auto boxshot = Platform::Image::render(4, 4, [](const auto &, const auto &) {});
    VDShowXMLRPCResultAlert(sink, std::nullopt, Platform::Dictionary{{"result", "-1"}}, "T", "%@%@", "a",
                            boxshot);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[2].iconImage, boxshot);
    EXPECT_EQ(shown[2].message, "a");
}
