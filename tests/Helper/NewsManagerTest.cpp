// News scheduling with an injected clock, idle time and feed: what is taken from the feed,
// when an item may show, and in which order.

#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLNewsManager.hpp"
#include "Client/Helper/OVLNewsSwitch.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/Helper/ScopedHome.hpp"

#include <gtest/gtest.h>

namespace {

// Answers the manager from plain fields that a test sets, and keeps what it was asked to load.
// Showing only counts: visible stays as the test left it, so a shown item does not block the next
// check.
class RecordingWindow : public OVLNewsWindow {
  public:
    bool isVisible() const override { return visible; }
    bool loadContent(const OVLNewsItem &item, bool important) override
    {
        // Recorded before ready is returned, so a load that is turned down still appears in the
        // list.
        loaded.push_back({item, important});
        return ready;
    }
    void showNewsItem() override { ++shown; }

    bool visible = false;
    bool ready = true;
    int shown = 0;
    std::vector<std::pair<OVLNewsItem, bool>> loaded;
};

// Drives one manager by hand. The manager gets raw pointers to the clock, the defaults and both
// windows, so it is declared after them and destroyed before them.
class NewsManagerTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        defaults_ = std::make_unique<Platform::UserDefaults>("net.orvelle.helper.test");
        // Past the first week.
        defaults_->setObject(Platform::Value(Platform::Date{clock_.now().secondsSince1970 - 700'000}),
                             OVLFirstRunDateKey);
        // The first run lies 700,000 s back, past the 604,800 s of a week, so the first-week gate
        // starts open.
        OVLNewsManager::Dependencies dependencies;
        dependencies.clock = &clock_;
        dependencies.defaults = defaults_.get();
        // Read through this at each call, so a test can change idle_ or fullScreen_ after the
        // manager is built.
        dependencies.idleSeconds = [this] { return idle_; };
        dependencies.menuBarHidden = [this] { return fullScreen_; };
        // Answers before it returns, so a test can look at pendingKeys() right after
        // getNewsData(). The count rises even when feed_ is empty and the fetch brings nothing.
        dependencies.fetchFeed = [this](std::function<void(std::optional<std::string>)> done) {
            ++fetches_;
            done(feed_);
        };
        dependencies.buildDate = buildDate_;
        // Without timers, time passes only as the tests call getNewsData() and isItTimeForNews()
        // themselves.
        dependencies.runTimers = false;
        manager_ = std::make_unique<OVLNewsManager>(dependencies, switch_);
        manager_->setWindows(&news_, &promo_);
        manager_->start();
    }

    // The body stays in feed_, so later fetches deliver it again until a test replaces it.
    void feed(const std::string &body)
    {
        feed_ = body;
        manager_->getNewsData();
    }
    // The identity of the last item a window was asked to load.
    std::int64_t lastLoaded(RecordingWindow &window)
    {
        // No pending item can have -1, as identities of 1 and lower are refused.
        if (window.loaded.empty())
            return -1;
        const OVLNewsItem &item = window.loaded.back().first;
        const Platform::Value *id = Platform::find(*item, "FeedID");
        // FeedID wins over NewsID, matching the key the manager uses: the item with 6 and 7 is
        // pending as 6. The item must carry one of the two.
        return (id ? id : Platform::find(*item, "NewsID"))->integerValue();
    }

    HelperTest::ScopedHome home_;
    Platform::ManualClock clock_{Platform::Date{1'800'000'000.0}};
    double buildDate_ = 1'790'000'000.0;
    std::unique_ptr<Platform::UserDefaults> defaults_;
    OVLNewsSwitch switch_;
    RecordingWindow news_;
    RecordingWindow promo_;
    std::unique_ptr<OVLNewsManager> manager_;
    // Long enough for an item to show; 9 s is not, and no value means the idle time is unknown.
    std::optional<double> idle_ = 60.0;
    bool fullScreen_ = false;
    std::optional<std::string> feed_;
    int fetches_ = 0;
};

} // namespace

TEST_F(NewsManagerTest, TakesOnlyNewerUnexpiredItemsOnce)
{
    feed(R"([{"NewsID": 1}, {"NewsID": 0}, {"NewsID": 3}, {"NewsID": "4"}, {"NewsID": "x5"},
             {"FeedID": 6, "NewsID": 7},
             {"NewsID": 8, "Expires": 1795000000}, {"NewsID": 9, "Expires": 1780000000},
             {"NewsID": 10, "Expires": 1850000000}, {"NewsID": 11, "Expires": 0}])");
    // 1 and lower never; numeric text counts as its number; one entry for an item with both
    // ids; expired now, or before the build, never.
    EXPECT_EQ(manager_->pendingKeys(), (std::vector<std::int64_t>{3, 4, 6, 10, 11}));
    // A known identity adds no second entry.
    feed(R"([{"NewsID": 3, "Title": "again"}])");
    EXPECT_EQ(manager_->pendingKeys().size(), 5u);

    // Starting again also drops what was pending: 11 is above the stored 10, yet only 12 is left.
    // The stored identity itself is refused, so 10 does not return.
    defaults_->setInteger(10, OVLOldestNewsItemKey);
    manager_->start();
    feed(R"([{"NewsID": 10}, {"NewsID": 12}])");
    EXPECT_EQ(manager_->pendingKeys(), (std::vector<std::int64_t>{12}));
}

TEST_F(NewsManagerTest, FeedShapes)
{
    // A lone object counts as a list of one.
    feed(R"({"NewsID": 5})");
    EXPECT_EQ(manager_->pendingKeys(), (std::vector<std::int64_t>{5}));
    // Some of these are valid JSON, but neither a list nor an object. None may disturb what is
    // already pending.
    for (const char *junk : {"", "not json", "42", "\"text\"", "null"})
        feed(junk);
    feed_.reset();
    manager_->getNewsData();
    EXPECT_EQ(manager_->pendingKeys(), (std::vector<std::int64_t>{5}));
}

// Order comes from the identity and not from the place in the feed: 2, then 7, then 10. The end
// mark is written through the recorded item, which shares its dictionary with the manager's, so
// updateNewsPrefs() sees it. The second check then takes 7, which goes to the promotion window
// because it has a FeedID.
TEST_F(NewsManagerTest, SmallestIdentityShowsFirstAndEndsRemembered)
{
    feed(R"([{"NewsID": 10}, {"NewsID": 2}, {"FeedID": 7}])");
    manager_->isItTimeForNews();
    EXPECT_EQ(lastLoaded(news_), 2);
    EXPECT_EQ(news_.shown, 1);

    // Ended by its window: remembered, and nothing older comes back.
    (*news_.loaded.back().first)["News Item Display End"] = Platform::Value("yes");
    manager_->updateNewsPrefs();
    EXPECT_EQ(defaults_->integerForKey(OVLOldestNewsItemKey), 2);
    manager_->isItTimeForNews();
    EXPECT_EQ(lastLoaded(promo_), 7);
}

// Each gate is closed alone and opened again before the next, so a held item can be blamed on that
// gate only.
TEST_F(NewsManagerTest, GatesHoldItemsBack)
{
    feed(R"([{"NewsID": 5}])");
    struct Gate {
        const char *name;
        std::function<void()> close;
        std::function<void()> open;
    };
    const Gate gates[] = {
        {"window visible", [&] { news_.visible = true; }, [&] { news_.visible = false; }},
        {"full screen", [&] { fullScreen_ = true; }, [&] { fullScreen_ = false; }},
        {"user busy", [&] { idle_ = 9.0; }, [&] { idle_ = 60.0; }},
        {"idle time unknown", [&] { idle_.reset(); }, [&] { idle_ = 60.0; }},
        {"first week",
         [&] {
             // 604,000 s is 800 s short of a week.
             defaults_->setObject(Platform::Value(Platform::Date{clock_.now().secondsSince1970 - 604'000}),
                                  OVLFirstRunDateKey);
         },
         [&] { defaults_->removeObjectForKey(OVLFirstRunDateKey); }},
        {"news off", [&] { switch_.setOff(true); }, [&] { switch_.setOff(false); }},
    };
    for (const Gate &gate : gates) {
        gate.close();
        manager_->isItTimeForNews();
        EXPECT_EQ(news_.shown, 0) << gate.name;
        gate.open();
    }
    // Closed gates only delay: item 5 is still pending and shows now, even with no first-run date
    // stored.
    manager_->isItTimeForNews();
    EXPECT_EQ(news_.shown, 1);
}

// Both checks ask for 5 and never move on to 6; a refused load neither drops the item nor counts
// as shown.
TEST_F(NewsManagerTest, ContentNotReadyKeepsTheItemFirstInLine)
{
    feed(R"([{"NewsID": 5}, {"NewsID": 6}])");
    news_.ready = false;
    manager_->isItTimeForNews();
    manager_->isItTimeForNews();
    EXPECT_EQ(news_.shown, 0);
    EXPECT_EQ(lastLoaded(news_), 5);
    EXPECT_EQ(manager_->pendingKeys().size(), 2u);
    news_.ready = true;
    manager_->isItTimeForNews();
    EXPECT_EQ(news_.shown, 1);
}

TEST_F(NewsManagerTest, WithNewsOffOnlyTheImportantPromotionShows)
{
    feed(R"([{"NewsID": 5}, {"FeedID": 9, "Important": 1}])");
    EXPECT_EQ(manager_->importantFeedID(), 9);
    switch_.setOff(true);
    // This check only passes over item 5, which is dropped and stored as the oldest so that it
    // stays gone. The promotion waits for a later check.
    manager_->isItTimeForNews();
    EXPECT_EQ(news_.shown, 0);
    EXPECT_EQ(manager_->pendingKeys(), (std::vector<std::int64_t>{9}));
    EXPECT_EQ(defaults_->integerForKey(OVLOldestNewsItemKey), 5);

    // Its picture is still loading: the promotion stays important until it shows.
    promo_.ready = false;
    manager_->isItTimeForNews();
    EXPECT_EQ(manager_->importantFeedID(), 9);
    promo_.ready = true;
    manager_->isItTimeForNews();
    EXPECT_EQ(promo_.shown, 1);
    EXPECT_TRUE(promo_.loaded.back().second);
    // Zero means that no important promotion is left.
    EXPECT_EQ(manager_->importantFeedID(), 0);
}

// Calls are counted, not seconds, as the clock stands still here: calls 1 to 3 skip, 4 fetches, 5
// to 7 skip, 8 fetches. Switched on again, the very next call fetches.
TEST_F(NewsManagerTest, WithNewsOffOnlyEveryFourthCheckFetches)
{
    switch_.setOff(true);
    for (int tick = 0; tick < 3; ++tick)
        manager_->getNewsData();
    EXPECT_EQ(fetches_, 0);
    manager_->getNewsData(); // the fourth tick: 32,400 s after start
    EXPECT_EQ(fetches_, 1);
    for (int tick = 0; tick < 4; ++tick)
        manager_->getNewsData();
    EXPECT_EQ(fetches_, 2);
    switch_.setOff(false);
    manager_->getNewsData();
    EXPECT_EQ(fetches_, 3);
}

// A missing or zero Expires never runs out. In the last case the clock is 100 s before the build
// and the expiry 1 s before it, so the item has 99 s left by the clock but is still expired.
TEST_F(NewsManagerTest, ExpiryRule)
{
    const double now = 1'800'000'000;
    auto item = [](double expires) { return Platform::Dictionary{{"Expires", Platform::Value(expires)}}; };
    EXPECT_FALSE(OVLNewsManager::isExpired({}, now, buildDate_));
    EXPECT_FALSE(OVLNewsManager::isExpired(item(0), now, buildDate_));
    EXPECT_TRUE(OVLNewsManager::isExpired(item(now - 1), now, buildDate_));
    EXPECT_FALSE(OVLNewsManager::isExpired(item(now + 1), now, buildDate_));
    // Earlier than the build: expired whatever the clock says.
    EXPECT_TRUE(OVLNewsManager::isExpired(item(buildDate_ - 1), buildDate_ - 100, buildDate_));
}
