// The launch result, the order of going online and offline, and the start-up connection.

#include "Client/App/VDXStartupConnection.hpp"
#include "Client/MainWindow/VDLaunchHeaders.hpp"
#include "Client/MainWindow/VDLaunchTransitions.hpp"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <map>
#include <optional>

namespace {

// Builds the record that VDLaunchResult reads its answer from. An empty argument still gives a
// record, one without the result header, which is a different case from passing std::nullopt to
// VDLaunchResult, where there is no record at all.
std::optional<VDLaunchHeadersRecord> withResult(std::optional<std::string> result)
{
    VDLaunchHeadersRecord record;
    if (result)
        record.headers.fields["X-OVLCLIENT-RESULT"] = *result;
    return record;
}

// The numbers 0, 1 and 2 come through as they are. A missing header, a missing record, text that
// is no number and a number outside that range all give 0, so a bad answer takes the offline path.
TEST(LaunchResultTest, ReadsTheResult)
{
    EXPECT_EQ(VDLaunchResult(withResult("1"), false), 1);
    EXPECT_EQ(VDLaunchResult(withResult("0"), false), 0);
    EXPECT_EQ(VDLaunchResult(withResult("2"), false), 2);
    EXPECT_EQ(VDLaunchResult(withResult(std::nullopt), false), 0);
    EXPECT_EQ(VDLaunchResult(std::nullopt, false), 0);
    EXPECT_EQ(VDLaunchResult(withResult("abc"), false), 0);
    // An unknown answer goes offline rather than leave a hidden window.
    EXPECT_EQ(VDLaunchResult(withResult("3"), false), 0);
    EXPECT_EQ(VDLaunchResult(withResult("-1"), false), 0);
    // The header is the same "1" that gave 1 in the first check; the second argument alone turns
    // the result into 0.
    EXPECT_EQ(VDLaunchResult(withResult("1"), true), 0);
}

// Stands in for the real launch steps. Each action adds a word to `calls`, so a test can compare
// the whole order at once, and the flags set what the questions answer. The three const questions
// record nothing, so an expected list says nothing about when they were asked.
class RecordingSteps : public VDLaunchSteps {
  public:
    std::vector<std::string> calls;
    bool sidebarShowsMyGames = false;
    bool inboxShowsDownloads = false;
    bool inboxHoldsWork = false;
    bool requestedPage = false;
    // Held, the library's load is under way until the test ends it.
    bool holdLoad = false;
    // Set while `holdLoad` is true, and run by the test itself to end the load. It can outlive the
    // transitions object that handed it over.
    std::function<void()> pendingLoad;

    void setNetworkOnline(bool online) override { calls.push_back(online ? "online" : "offline"); }
    void setLaunchChainComplete() override { calls.push_back("chainComplete"); }
    void removeMetricsCacheFiles() override { calls.push_back("removeMetrics"); }
    void loadUserSession() override { calls.push_back("session"); }
    void signInFromLaunchHeaders() override { calls.push_back("signIn"); }
    // Unless held, the load ends inside this call, so the steps that wait for it have run by the
    // time the transition returns and a test needs no main loop.
    void loadGameData(std::function<void()> loaded) override
    {
        calls.push_back("loadGameData");
        if (holdLoad)
            pendingLoad = std::move(loaded);
        else
            loaded();
    }
    void sendLaunchEvent(bool firstRun) override
    {
        calls.push_back(firstRun ? "event First Run" : "event App Launched");
    }
    bool isFirstRun() const override { return false; }
    void refreshWhitelist() override { calls.push_back("whitelist"); }
    bool createSidebarItems(bool online) override
    {
        calls.push_back(online ? "sidebar online" : "sidebar offline");
        return sidebarShowsMyGames;
    }
    // Records which way it was asked, then answers whether downloads were shown. This return value
    // is the one place where `inboxShowsDownloads` reaches the transitions.
    bool processHelperInbox(bool show) override
    {
        calls.push_back(show ? "inbox show" : "inbox");
        return inboxShowsDownloads;
    }
    bool helperInboxHoldsWork() const override { return inboxHoldsWork; }
    bool hasRequestedStorePage() const override { return requestedPage; }
    void loadStoreHomePage() override { calls.push_back("home"); }
    void bringMainWindowForward() override { calls.push_back("forward"); }
    void updaterGoOnline() override { calls.push_back("updater"); }
    void queryForOlderBuilds() override { calls.push_back("olderBuilds"); }
    void resumeURLEventQueue() override { calls.push_back("resumeURLs"); }
    void showOfflineAlert(const std::string &error) override { calls.push_back("offlineAlert " + error); }
    void hideStoreControlsForOffline() override { calls.push_back("hideControls"); }
    void showMyGamesAll() override { calls.push_back("myGames all"); }
    void showOfflineModeButton() override { calls.push_back("offlineButton"); }
    void showUpdateRequiredAlert() override { calls.push_back("updateAlert"); }
};

TEST(LaunchTransitionsTest, GoingOnlineRunsItsStepsInOrder)
{
    RecordingSteps steps;
    VDLaunchTransitions transitions(steps);
    transitions.appLaunch(1, {});
    EXPECT_EQ(steps.calls, (std::vector<std::string>{"online", "chainComplete", "removeMetrics", "session",
                                                     "signIn", "event App Launched", "whitelist",
                                                     "sidebar online", "home", "forward", "loadGameData",
                                                     "inbox show", "updater", "olderBuilds", "resumeURLs"}));
    // A transition runs once per launch.
    steps.calls.clear();
    // A result of 0 would go offline on a fresh object. On this one, which has already gone
    // online, it must leave no trace, not even "offline".
    transitions.appLaunch(0, {});
    EXPECT_TRUE(steps.calls.empty());
}

// Each row sets the four conditions and says whether the home page is expected. The third and
// fourth rows differ just in what processHelperInbox returns, so when the inbox holds work the
// choice of the home page has to come after that call.
TEST(LaunchTransitionsTest, HomePageOnlyWhenNothingElseWasShown)
{
    struct Case {
        bool myGames, inboxWork, downloads, requested, home;
    };
    // The fourth: a hand-off file that shows nothing (unreadable) still leaves the home page.
    for (const Case c : {Case{false, false, false, false, true}, Case{true, false, false, false, false},
                         Case{false, true, true, false, false}, Case{false, true, false, false, true},
                         Case{false, false, false, true, false}}) {
        RecordingSteps steps;
        steps.sidebarShowsMyGames = c.myGames;
        steps.inboxHoldsWork = c.inboxWork;
        steps.inboxShowsDownloads = c.downloads;
        steps.requestedPage = c.requested;
        // The temporary lives to the end of this statement. That is long enough here, because the
        // load is not held and its completion runs before goOnline returns.
        VDLaunchTransitions(steps).goOnline();
        EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "home"), c.home ? 1 : 0);
        // Whichever row is tried, the window comes forward once and the queued links are let go
        // last.
        EXPECT_EQ(std::count(steps.calls.begin(), steps.calls.end(), "forward"), 1);
        EXPECT_EQ(steps.calls.back(), "resumeURLs");
    }
}

// The library loads while the main loop runs: the store's page goes first, and what reads
// the library (hand-off files, queued links, My Games, the offline window) waits for its end.
TEST(LaunchTransitionsTest, WhatReadsTheLibraryWaitsForItsLoad)
{
    // Splits a transition at the library's load: it returns the steps recorded up to the load and
    // leaves in `steps.calls` those that came after it. The caller's transitions object must still
    // be alive when the held completion runs.
    auto stepsBeforeTheLoadEnds = [](RecordingSteps &steps, auto transition) {
        steps.holdLoad = true;
        transition();
        // With the load held, nothing may follow "loadGameData"; a step that didn't wait would be
        // the last one here.
        EXPECT_EQ(steps.calls.back(), "loadGameData");
        std::vector<std::string> before = steps.calls;
        // Cleared between the copy and the completion, so that the two halves don't mix.
        steps.calls.clear();
        EXPECT_TRUE(steps.pendingLoad);
        steps.pendingLoad();
        return before;
    };
    {
        RecordingSteps steps;
        VDLaunchTransitions transitions(steps);
        const auto before = stepsBeforeTheLoadEnds(steps, [&] { transitions.goOnline(); });
        EXPECT_NE(std::find(before.begin(), before.end(), "home"), before.end());
        EXPECT_NE(std::find(before.begin(), before.end(), "forward"), before.end());
        // An exact list, so it also shows that the home page and the window, already seen before
        // the load, don't come a second time.
        EXPECT_EQ(steps.calls,
                  (std::vector<std::string>{"inbox show", "updater", "olderBuilds", "resumeURLs"}));
    }
    {
        // My Games at launch: the window comes forward with the loaded library in it.
        RecordingSteps steps;
        steps.sidebarShowsMyGames = true;
        VDLaunchTransitions transitions(steps);
        const auto before = stepsBeforeTheLoadEnds(steps, [&] { transitions.goOnline(); });
        // Here "forward" must be missing from the first half, unlike in the case above, and it
        // turns up after the inbox in the second.
        EXPECT_EQ(std::find(before.begin(), before.end(), "forward"), before.end());
        EXPECT_EQ(steps.calls, (std::vector<std::string>{"inbox show", "forward", "updater", "olderBuilds",
                                                         "resumeURLs"}));
    }
    {
        RecordingSteps steps;
        VDLaunchTransitions transitions(steps);
        const auto before = stepsBeforeTheLoadEnds(steps, [&] { transitions.goOffline("down"); });
        // Even the offline alert waits for the load: before it come just the network state, the
        // completed chain and the load itself.
        EXPECT_EQ(before, (std::vector<std::string>{"offline", "chainComplete", "loadGameData"}));
        EXPECT_EQ(steps.calls.front(), "offlineAlert down");
        EXPECT_EQ(steps.calls.back(), "resumeURLs");
    }
    {
        // A load that ends after the controller went reaches nothing.
        RecordingSteps steps;
        steps.holdLoad = true;
        // The unique_ptr is a temporary, so the transitions are destroyed at the end of this
        // statement while `steps` still holds their completion.
        std::make_unique<VDLaunchTransitions>(steps)->goOnline();
        steps.calls.clear();
        // Calling the completion now must neither touch the destroyed object nor record a step.
        steps.pendingLoad();
        EXPECT_TRUE(steps.calls.empty());
    }
}

// The error text given to appLaunch reaches the alert unchanged. A result of 2 goes neither online
// nor offline: the update alert is its single step, with no load and no completed chain.
TEST(LaunchTransitionsTest, GoingOfflineAndUpdateRequired)
{
    RecordingSteps steps;
    VDLaunchTransitions(steps).appLaunch(0, "No route to host");
    EXPECT_EQ(steps.calls,
              (std::vector<std::string>{"offline", "chainComplete", "loadGameData",
                                        "offlineAlert No route to host", "sidebar offline", "hideControls",
                                        "myGames all", "offlineButton", "forward", "resumeURLs"}));
    RecordingSteps update;
    VDLaunchTransitions(update).appLaunch(2, {});
    EXPECT_EQ(update.calls, (std::vector<std::string>{"updateAlert"}));
}

// The start-up connection over a recorded view and hand-fired timers.
class XStartupTest : public testing::Test {
  protected:
    // A timer stays in the list after it is cancelled or fired, so its index stays valid and its
    // length can still be read afterwards.
    struct Timer {
        double seconds;
        std::function<void()> action;
        bool cancelled = false;
    };

    // The launch headers are shared between tests, so they are cleared on both sides; otherwise a
    // record left by one test would be read as the next one's result.
    void SetUp() override { VDLaunchHeaders().reset(); }
    void TearDown() override { VDLaunchHeaders().reset(); }

    // The callbacks write to this fixture, and `stopLoading` reaches the object through
    // `connection`, so a test must store the result there before it starts.
    std::unique_ptr<VDXStartupConnection> make(bool skip = false)
    {
        VDXStartupConnection::Configuration c;
        c.load = [this](const std::string &url) { events.push_back("load " + url); };
        c.stopLoading = [this] {
            // The failure arrives while the connection is still inside its own call to stop, so it
            // has to cope with being re-entered. The `true` sets it apart from the failures the
            // tests send themselves, which pass `false`.
            events.push_back("stop");
            // WebKit reports the stopped load as failed, at once.
            if (connection)
                connection->didFail(Platform::Error{"WebKitNetworkError", 302, "cancelled", {}}, true);
        };
        c.setCustomUserAgent = [this](const std::string &agent) { events.push_back("agent " + agent); };
        c.longUserAgent = [] { return std::string("long"); };
        c.startupURL = [] { return std::string("u"); };
        c.schedule = [this](double seconds, std::function<void()> action) {
            timers.push_back({seconds, std::move(action)});
            const std::size_t index = timers.size() - 1;
            // The canceller keeps an index rather than a pointer, because a later push_back may
            // move the timers in memory.
            return [this, index] { timers[index].cancelled = true; };
        };
        c.showWindow = [this] { events.push_back("window"); };
        c.completed = [this] { ++completions; };
        c.skip = skip;
        return std::make_unique<VDXStartupConnection>(std::move(c));
    }

    // Fires the newest live timer of that length.
    void fire(double seconds)
    {
        for (auto t = timers.rbegin(); t != timers.rend(); ++t) {
            if (!t->cancelled && t->seconds == seconds) {
                // Marked before it runs, so the same timer can't fire twice.
                t->cancelled = true;
                // The action is copied out first: it may schedule another timer, and growing the
                // vector would invalidate `t` and the function being run.
                auto action = t->action;
                action();
                return;
            }
        }
        FAIL() << "no live timer of " << seconds << " s";
    }

    // Lists the length of each try in the order scheduled, cancelled ones included. The 3 second
    // timer is left out because it brings up the window and belongs to no try.
    std::vector<double> tryTimeouts() const
    {
        std::vector<double> seconds;
        for (const auto &t : timers)
            if (t.seconds != 3.0)
                seconds.push_back(t.seconds);
        return seconds;
    }

    std::unique_ptr<VDXStartupConnection> connection;
    std::vector<std::string> events;
    std::vector<Timer> timers;
    int completions = 0;
};

// The header names are in mixed case on purpose: the action is sent in lower case and read back in
// upper case, so the lookup must ignore case.
Platform::WebResponse applaunchResponse()
{
    Platform::WebResponse response;
    response.url = "u";
    response.statusCode = 200;
    response.headers = {
        {"x-ovlclient-action", "applaunch"}, {"X-OVLCLIENT-RESULT", "1"}, {"X-OVLCLIENT-UID", "9"}};
    return response;
}

TEST_F(XStartupTest, QuickAnswerCompletesOnceWithoutAWindow)
{
    connection = make();
    connection->doXStartup();
    EXPECT_EQ(events, (std::vector<std::string>{"agent long", "load u"}));
    connection->decideResponse(applaunchResponse());
    connection->didFinish();
    // A repeated finish must not complete the launch again.
    connection->didFinish();
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(VDLaunchHeaders());
    EXPECT_EQ(VDLaunchHeaders()->headers.value("X-OVLCLIENT-ACTION"),
              std::optional<std::string>("applaunch"));
    EXPECT_EQ(VDLaunchResult(VDLaunchHeaders(), false), 1);
    EXPECT_EQ(events.back(), "agent ");
    // A timer still live here could show the window or start another try after the launch has
    // completed.
    for (const auto &t : timers)
        EXPECT_TRUE(t.cancelled);
}

TEST_F(XStartupTest, FiveTimeOutsThenOfflineWithTheError)
{
    connection = make();
    connection->doXStartup();
    fire(3.0);
    EXPECT_EQ(std::count(events.begin(), events.end(), "window"), 1);
    // Each length must be live when its turn comes, so a time-out has to schedule the next try, 5
    // seconds longer, before it returns. The fifth ends the attempt instead: 15 + 20 + 25 + 30 +
    // 35 is 125 seconds of waiting, with five loads and no sixth.
    for (double seconds : {15.0, 20.0, 25.0, 30.0, 35.0})
        fire(seconds);
    EXPECT_EQ(tryTimeouts(), (std::vector<double>{15, 20, 25, 30, 35}));
    EXPECT_EQ(std::count(events.begin(), events.end(), "load u"), 5);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(VDLaunchHeaders());
    // No response ever came, yet a record exists: the connection makes one with result "0" and
    // puts the error in it.
    EXPECT_EQ(VDLaunchHeaders()->headers.value("X-OVLCLIENT-RESULT"), std::optional<std::string>("0"));
    ASSERT_TRUE(VDLaunchHeaders()->error);
    EXPECT_EQ(VDLaunchHeaders()->error->code, -1001);
}

TEST_F(XStartupTest, SavedHeadersKeepTheirResultAndGainTheError)
{
    connection = make();
    connection->doXStartup();
    connection->decideResponse(applaunchResponse());
    // Five failures use up the tries as five time-outs do. The headers saved from the earlier
    // response must survive them, with the error added beside the UID, and the retry count ends at
    // 0.
    for (int i = 0; i < 5; ++i)
        connection->didFail(Platform::Error{"WebKitNetworkError", 7, "refused", {}}, false);
    EXPECT_EQ(completions, 1);
    ASSERT_TRUE(VDLaunchHeaders());
    EXPECT_EQ(VDLaunchHeaders()->headers.value("X-OVLCLIENT-UID"), std::optional<std::string>("9"));
    ASSERT_TRUE(VDLaunchHeaders()->error);
    EXPECT_EQ(VDLaunchHeaders()->error->code, 7);
    EXPECT_EQ(connection->retryCount(), 0);
}

// Stopping reports a failure from within the first cancel, then come a second cancel and a late
// failure. None of them may complete again or start another load.
TEST_F(XStartupTest, CancelStopsKeepsNoHeadersAndCompletesOnce)
{
    connection = make();
    connection->doXStartup();
    connection->onXStartupCancel();
    connection->onXStartupCancel();
    connection->didFail(Platform::Error{"WebKitNetworkError", 7, "refused", {}}, false);
    EXPECT_EQ(completions, 1);
    // No record is left behind, which VDLaunchResult reads as 0.
    EXPECT_FALSE(VDLaunchHeaders());
    EXPECT_EQ(std::count(events.begin(), events.end(), "load u"), 1);
    EXPECT_NE(std::find(events.begin(), events.end(), "stop"), events.end());
}

TEST_F(XStartupTest, SkipSwitchGoesOnlineAtOnce)
{
    connection = make(true);
    connection->doXStartup();
    EXPECT_EQ(completions, 1);
    // SetUp cleared the headers and nothing was loaded, so the result of 1 comes from a record the
    // connection made itself.
    EXPECT_EQ(VDLaunchResult(VDLaunchHeaders(), false), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "load u"), 0);
}

} // namespace
