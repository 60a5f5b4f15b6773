// The wishlist sale check: when it asks the store, what an answer shows and tells, and the
// answer of the stand-in store over real HTTP.

#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Platform/Core/Clock.hpp"
#include "tests/Server/XmlRpcTestFixture.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Each test has one temporary home; the checks within it share its defaults file.
struct Check {
    // The test moves this clock by hand, so the three-hour spacing can be crossed without waiting.
    // The close delay is not on it: ASecondSaleRestartsTheClose waits for that in real time.
    Platform::ManualClock clock;
    Platform::UserDefaults defaults{"net.orvelle.test.wishlist"};
    Platform::NotificationCenter center;
    // Read through a lambda at each check, so a test can sign the player out after the check is
    // built.
    std::optional<std::string> user = std::string("player-7");
    bool windowFree = true;
    // Grows in step with handlers: the send stub adds one entry to both for a request.
    std::vector<Platform::Dictionary> sent;
    std::vector<VDWishlistSaleCheck::RecordsHandler> handlers;
    std::vector<std::string> shown;
    int closed = 0;
    std::vector<std::string> posted;
    // Declared after center and posted, so it is destroyed before them and the observer is gone
    // while both still exist.
    Platform::ScopedObserver observer;
    std::shared_ptr<VDWishlistSaleCheck> check;

    explicit Check(double closeDelay = 8)
    {
        // Checks in one test share a defaults file, so both keys are reset here. A date left by an
        // earlier Check would otherwise hold back the next one for three hours.
        defaults.setBool(true, VDAppNotifyWishlistOnSaleKey);
        defaults.removeObjectForKey(VDWishlistSalesCheckDateKey);
        observer = Platform::ScopedObserver(
            center,
            center.addObserver(VDWishlistOnSaleNotification, [this](const Platform::Notification &note) {
                posted.push_back(note.userInfo.at(VDWishlistOnSaleNotification).stringValue());
            }));
        VDWishlistSaleCheck::Configuration c;
        // The lambdas capture this, so a Check must stay where it was built; copying or moving it
        // would leave them pointing at the old object.
        c.signedInUser = [this] { return user; };
        c.mainWindowIsFree = [this] { return windowFree; };
        // The handler is kept, not called, so the answer comes when the test chooses and a request
        // can also stay unanswered.
        c.send = [this](const Platform::Dictionary &request, VDWishlistSaleCheck::RecordsHandler handler) {
            sent.push_back(request);
            handlers.push_back(std::move(handler));
        };
        c.showSale = [this](const std::string &message) { shown.push_back(message); };
        c.closeSale = [this] { ++closed; };
        c.clock = &clock;
        c.defaults = &defaults;
        c.notificationCenter = &center;
        c.closeDelay = closeDelay;
        check = VDWishlistSaleCheck::create(std::move(c));
    }

    // Answers the latest request. With nullopt the record still has its result field but no
    // NumSales.
    void answer(std::optional<std::string> numSales)
    {
        Platform::Dictionary record{{"result", Platform::Value("0")}};
        if (numSales)
            record["NumSales"] = Platform::Value(*numSales);
        // Needs at least one request sent before it: back() on an empty vector is undefined.
        handlers.back()({Platform::Value(record)});
    }
};

TEST(WishlistSaleCheck, AsksOnlyWhenEveryConditionHolds)
{
    OrvelleTest::TemporaryHome home;
    struct Case {
        const char *what;
        std::function<void(Check &)> arrange;
    };
    const std::vector<Case> refused = {
        {"signed out", [](Check &c) { c.user.reset(); }},
        {"preference off", [](Check &c) { c.defaults.setBool(false, VDAppNotifyWishlistOnSaleKey); }},
        {"window inactive or under a sheet", [](Check &c) { c.windowFree = false; }},
        {"asked less than 3 hours ago",
         [](Check &c) {
             // The stored date is 10800 - 60 = 10740 seconds before the clock's now, one minute
             // short of three hours, so the check must still refuse.
             c.defaults.setObject(
                 Platform::Value(Platform::Date{c.clock.now().secondsSince1970 - 3 * 3600 + 60}),
                 VDWishlistSalesCheckDateKey);
         }},
    };
    for (const auto &c : refused) {
        // A new Check for each case puts the preference, date, user and window back to the
        // allowing state, so the arranged change is the sole reason for a refusal.
        Check check;
        c.arrange(check);
        check.check->checkForWishlistSales();
        EXPECT_TRUE(check.sent.empty()) << c.what;
    }
    // The counterpart to the refusals: the same setup with nothing changed sends exactly one
    // request.
    Check check;
    check.check->checkForWishlistSales();
    ASSERT_EQ(check.sent.size(), 1u);
    EXPECT_EQ(check.sent[0].at(std::string(VDXMLRPCMethodKey)).stringValue(), VDXMLRPCMethodWishlistSales);
    EXPECT_EQ(check.sent[0].at(std::string(VDXMLRPCParamsKey)),
              Platform::Value(Platform::Array{Platform::Value("player-7")}));
}

TEST(WishlistSaleCheck, ThreeHoursBetweenAnswersAcrossRuns)
{
    OrvelleTest::TemporaryHome home;
    Check first;
    first.check->checkForWishlistSales();
    // A count of zero is still an answer and starts the three hours, so the check on the next line
    // sends nothing.
    first.answer("0");
    first.check->checkForWishlistSales();
    EXPECT_EQ(first.sent.size(), 1u);

    // A new run on the same defaults keeps the spacing.
    auto later = VDWishlistSaleCheck::create(
        {[] { return std::optional<std::string>("player-7"); }, [] { return true; },
         [&](const Platform::Dictionary &request, auto) { first.sent.push_back(request); }, nullptr, nullptr,
         &first.clock, &first.defaults, &first.center});
    // 10799 seconds after the answer is one second short; two more make 10801 and the request goes
    // out. The exact boundary of 10800 is not covered.
    first.clock.advance(3 * 3600 - 1);
    later->checkForWishlistSales();
    EXPECT_EQ(first.sent.size(), 1u);
    first.clock.advance(2);
    later->checkForWishlistSales();
    // The second check's send stub adds to the same list, so the total rises from 1 to 2.
    EXPECT_EQ(first.sent.size(), 2u);
}

TEST(WishlistSaleCheck, AnswersShowTellAndStore)
{
    OrvelleTest::TemporaryHome home;
    struct Case {
        std::optional<std::string> numSales;
        std::vector<std::string> shown;
        std::vector<std::string> posted;
        // Whether the answer leaves a check date behind, which is what starts the three-hour
        // spacing.
        bool dated;
    };
    const std::vector<Case> cases = {
        {"0", {}, {"0"}, true},
        {"1", {"1 game on sale!"}, {"1"}, true},
        {"4", {"4 games on sale!"}, {"4"}, true},
        {std::nullopt, {}, {}, false}, // no count is no answer
    };
    for (const auto &c : cases) {
        // The constructor removes the stored date, so a date found below can come from this case's
        // answer alone.
        Check check;
        check.check->checkForWishlistSales();
        check.answer(c.numSales);
        EXPECT_EQ(check.shown, c.shown) << c.numSales.value_or("none");
        EXPECT_EQ(check.posted, c.posted) << c.numSales.value_or("none");
        EXPECT_EQ(check.defaults.objectForKey(VDWishlistSalesCheckDateKey).date().has_value(), c.dated);
    }
    Check empty;
    empty.check->checkForWishlistSales();
    // An answer without a single record, unlike the nullopt case above, where a record came but
    // had no count.
    empty.handlers.back()({});
    EXPECT_TRUE(empty.posted.empty());
}

TEST(WishlistSaleCheck, ASecondSaleRestartsTheClose)
{
    OrvelleTest::TemporaryHome home;
    // The delay is cut to 0.4 seconds so the close can be awaited on the main loop.
    Check check(0.4);
    check.check->checkForWishlistSales();
    check.answer("2");
    OrvelleTest::runMainLoopFor(0.2);
    // Handed in directly, because a second checkForWishlistSales would be refused: the first
    // answer has just been dated and the manual clock has not moved.
    check.check->answerReceived({Platform::Value(Platform::Dictionary{{"NumSales", Platform::Value("3")}})});
    // The first close was due at 0.4 seconds and the second answer at 0.2 moves it to 0.6. This
    // wait ends at about 0.5, between the two, so a first close still pending would show up as a
    // count of 1.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_EQ(check.closed, 0); // the first close was dropped
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return check.closed == 1; }));
    // Waits longer than the whole delay, so a second close left over from either answer would be
    // counted.
    OrvelleTest::runMainLoopFor(0.5);
    EXPECT_EQ(check.closed, 1);
}

TEST(WishlistSaleCheck, TheTimerRunsFromSignInToSignOut)
{
    OrvelleTest::TemporaryHome home;
    Platform::UserDefaults defaults{"net.orvelle.test.wishlist"};
    defaults.setBool(true, VDAppNotifyWishlistOnSaleKey);
    // A stored date less than three hours old would hold back the request this test waits for.
    defaults.removeObjectForKey(VDWishlistSalesCheckDateKey);
    int sent = 0;
    VDWishlistSaleCheck::Configuration c;
    c.signedInUser = [] { return std::optional<std::string>("player-7"); };
    c.mainWindowIsFree = [] { return true; };
    // Counts the request and drops the handler, so no answer arrives.
    c.send = [&](const Platform::Dictionary &, auto) { ++sent; };
    c.defaults = &defaults;
    // Brings the first timed check forward to 50 milliseconds after start.
    c.firstInterval = 0.05;
    auto check = VDWishlistSaleCheck::create(std::move(c));
    check->start();
    EXPECT_TRUE(check->isRunning());
    EXPECT_TRUE(OrvelleTest::runMainLoopUntil([&] { return sent > 0; }));
    check->cancel();
    EXPECT_FALSE(check->isRunning());
}

class WishlistSaleCheckStandin : public XmlRpcTestFixture {};

TEST_F(WishlistSaleCheckStandin, TheStoresAnswerReachesTheSidebar)
{
    VDXMLRPCClient::setSharedClient(client);
    OrvelleTest::TemporaryHome home;
    Platform::UserDefaults defaults{"net.orvelle.test.wishlist"};
    defaults.setBool(true, VDAppNotifyWishlistOnSaleKey);
    std::vector<std::string> posted;
    // The configuration names no notification center, so the test listens on the default one.
    auto &center = Platform::NotificationCenter::defaultCenter();
    Platform::ScopedObserver observer(
        center, center.addObserver(VDWishlistOnSaleNotification, [&](const Platform::Notification &note) {
            posted.push_back(note.userInfo.at(VDWishlistOnSaleNotification).stringValue());
        }));
    VDWishlistSaleCheck::Configuration c;
    c.signedInUser = [] { return std::optional<std::string>("player-7"); };
    c.mainWindowIsFree = [] { return true; };
    c.defaults = &defaults;
    auto check = VDWishlistSaleCheck::create(std::move(c));
    check->checkForWishlistSales();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, std::vector<std::string>{"2"});
    ASSERT_EQ(endpoint.calls().size(), 1u);
    EXPECT_EQ(endpoint.calls()[0].method, VDXMLRPCMethodWishlistSales);
    // TearDown resets the fixture's client, so the shared pointer is cleared first and later tests
    // don't inherit it.
    VDXMLRPCClient::setSharedClient(nullptr);
}

} // namespace
