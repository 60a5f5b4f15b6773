// The main view switch's refreshes and search field look, the store search address and
// its wait, the menu's store pages, and the debug cookie dump's marks and lines.

#include "Client/MainWindow/VDDebugCookieMark.hpp"
#include "Client/MainWindow/VDMainViewRules.hpp"
#include "Client/MainWindow/VDSearchDebouncer.hpp"

#include <gtest/gtest.h>

namespace {

using R = VDLibraryRefresh;

// The lists are compared element by element, so the order of the refreshes counts as well as their
// presence. A tag the rules don't know, such as a category the user named, asks for no refresh,
// just like "local".
TEST(MainViewRulesTest, RefreshesByTag)
{
    const std::pair<std::string, std::vector<R>> cases[] = {
        {"all", {R::Purchases, R::DemoPricing, R::Software, R::CPUDisabled}},
        {"demo", {R::Purchases, R::DemoPricing, R::Software, R::CPUDisabled}},
        {"purchase", {R::Purchases, R::Software}},
        {"subscription", {R::Purchases, R::CPUDisabled}},
        {"cloud", {R::Purchases}},
        {"local", {}},
        {"my-racing-games", {}},
    };
    for (const auto &[tag, refreshes] : cases)
        EXPECT_EQ(VDRefreshesForTag(tag), refreshes) << tag;
}

TEST(MainViewRulesTest, SearchFieldLookByView)
{
    using P = VDSearchPlaceholder;
    struct Case {
        // Views outside the known numbers are tried too: -1 still gives the store's look, while 7
        // gives no placeholder.
        int view;
        // Matters for view 3 in this table: without it the field has no placeholder, with it the
        // My Games one. View -1 keeps the store's look even when it is set.
        bool gearMenus;
        VDSearchFieldLook look;
    };
    const Case cases[] = {
        {0, false, {P::Store, true}},  {2, false, {P::Store, true}},  {-1, true, {P::Store, true}},
        {1, true, {P::MyGames, true}}, {3, false, {P::None, false}},  {4, false, {P::MyGames, true}},
        {7, false, {P::None, false}},  {3, true, {P::MyGames, true}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDSearchFieldLookForView(c.view, c.gearMenus), c.look) << c.view << " " << c.gearMenus;
}

TEST(MainViewRulesTest, StoreSearchEscapesAllButUnreservedCharacters)
{
    const std::string format = "http://127.0.0.1:8080/search?q={}";
    // No address means no search is made. The minimum is two characters, not two bytes, so a lone
    // "é" is refused although its UTF-8 form is as long as "ab". A space must become %20 and a
    // plus %2B, and "&", "=" and "#" are escaped because they would otherwise end or split the q
    // value.
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"a", std::nullopt},
        {"", std::nullopt},
        {"é", std::nullopt}, // one character in two bytes
        {"ab", "http://127.0.0.1:8080/search?q=ab"},
        {"Rock & Roll", "http://127.0.0.1:8080/search?q=Rock%20%26%20Roll"},
        {"C++", "http://127.0.0.1:8080/search?q=C%2B%2B"},
        {"a=b;c/d?e#f", "http://127.0.0.1:8080/search?q=a%3Db%3Bc%2Fd%3Fe%23f"},
        {"Café-1_2.3~", "http://127.0.0.1:8080/search?q=Caf%C3%A9-1_2.3~"},
    };
    for (const auto &[text, url] : cases)
        EXPECT_EQ(VDStoreSearchURL(text, format), url) << text;
}

TEST(MainViewRulesTest, StorePagesAndTheTypedProductID)
{
    const std::string base = "http://store.test/";
    // Only the difference between the two login pages is checked here, not their addresses.
    EXPECT_NE(VDStorePageURL(VDLoginPage(true), base), VDStorePageURL(VDLoginPage(false), base));
    EXPECT_EQ(VDStorePageURL(VDStorePage::Wishlist, base), "http://store.test/wishlist/");
    // An empty ID still gives an address, with an empty pid.
    EXPECT_EQ(VDProductPageURL("", base), "http://store.test/product/?pid=");
    // With "&" and "=" escaped, the typed text stays one pid value and can't add a second
    // parameter.
    EXPECT_EQ(VDProductPageURL("12&admin=1", base), "http://store.test/product/?pid=12%26admin%3D1");
}

// A clock the test moves by hand.
struct ManualClock {
    struct Pending {
        double due;
        std::function<void()> fire;
        // Also set once the entry has fired, so it means "must not run any more" rather than only
        // "was called off".
        bool cancelled = false;
    };
    double now = 0;
    // Entries stay here after firing or being cancelled. Each is shared with its cancel function,
    // which can therefore still mark it safely later on.
    std::vector<std::shared_ptr<Pending>> pending;

    VDSearchDebouncer::Scheduler scheduler()
    {
        return [this](double seconds, std::function<void()> fire) {
            auto entry = std::make_shared<Pending>(Pending{now + seconds, std::move(fire)});
            pending.push_back(entry);
            return [entry] { entry->cancelled = true; };
        };
    }
    // Walks a copy of the list, because a callback may schedule again and growing the list would
    // invalidate the iteration. An entry added that way waits for the next advance. The small
    // tolerance covers rounding: repeated steps of 0.3 and 0.1 may add up to slightly less than
    // the due time.
    void advance(double seconds)
    {
        now += seconds;
        for (auto &entry : std::vector(pending))
            if (!entry->cancelled && entry->due <= now + 1e-9) {
                // Marked before the call, so an advance made from inside the callback can't run
                // the same entry twice.
                entry->cancelled = true;
                entry->fire();
            }
    }
};

TEST(MainViewRulesTest, EachKeystrokeRestartsTheStoreSearchWait)
{
    ManualClock clock;
    int searches = 0;
    VDSearchDebouncer debouncer(clock.scheduler());
    // Keystrokes come at 0, 0.3, 0.6 and 0.9 seconds and the loop ends at 1.2. Had a restart not
    // dropped the earlier wait, the first search would have run by then.
    for (int keystroke = 0; keystroke < 4; ++keystroke) {
        debouncer.restart([&] { ++searches; });
        clock.advance(0.3);
    }
    EXPECT_EQ(searches, 0);
    EXPECT_TRUE(debouncer.pending());
    // Now 0.4 seconds after the last keystroke, which bounds the wait: longer than 0.3 seconds, at
    // most 0.4.
    clock.advance(0.1);
    EXPECT_EQ(searches, 1);
    EXPECT_FALSE(debouncer.pending());
    // A long idle stretch shows that the search runs once and doesn't repeat.
    clock.advance(5);
    EXPECT_EQ(searches, 1);

    debouncer.restart([&] { ++searches; });
    debouncer.cancel();
    clock.advance(1);
    EXPECT_EQ(searches, 1);
}

TEST(MainViewRulesTest, AGoneDebouncerNeverFires)
{
    // Clock and counter are declared outside the inner block because the scheduled callbacks
    // outlive the debouncer.
    ManualClock clock;
    int searches = 0;
    {
        // A clock whose cancel does nothing: the debouncer itself must refuse the late run.
        VDSearchDebouncer debouncer([&](double seconds, std::function<void()> fire) {
            // The real cancel function is dropped here, so a replaced entry still comes due and
            // calls into the debouncer.
            clock.scheduler()(seconds, std::move(fire));
            return [] {};
        });
        debouncer.restart([&] { ++searches; });
        debouncer.restart([&] { searches += 10; });
        // Both entries come due in this step. Only the second may count: 10, where 11 would mean
        // that the replaced one ran too.
        clock.advance(0.5);
        EXPECT_EQ(searches, 10);
        // Still waiting when the block ends and the debouncer is destroyed. The clock fires the
        // entry afterwards, and the count must stay at 10.
        debouncer.restart([&] { ++searches; });
    }
    clock.advance(0.5);
    EXPECT_EQ(searches, 10);
}

TEST(MainViewRulesTest, CookieMarksAndLinesWithoutValues)
{
    const auto cookie = [](const char *name, const char *value) {
        Platform::Cookie made;
        made.name = name;
        made.value = value;
        made.domain = ".store.test";
        return made;
    };
    // The value is 12 characters long, which is where the "12 bytes" expected in the line below
    // comes from.
    const Platform::Cookie session = cookie("BinkC", "s3cret-value");
    Platform::Cookie otherPath = session;
    otherPath.path = "/shop";
    Platform::Cookie otherValue = session;
    otherValue.value = "another";
    struct Case {
        std::vector<Platform::Cookie> shared;
        std::string mark;
    };
    // The full mark needs the same name, value and path; a match on another path gets the weaker
    // one. A full match wins even when a cookie of the same name with another value comes first,
    // and an equal value under a different name doesn't count.
    const Case cases[] = {
        {{session}, "✅"},
        {{otherPath}, "☑️"},
        {{otherValue}, "❌"},
        {{otherValue, session}, "✅"},
        {{cookie("Other", "s3cret-value")}, "❌"},
        {{}, "❌"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDDebugCookieMark(session, c.shared), c.mark) << c.shared.size();
    const auto line = VDDebugCookieLine("WebView", session, "✅");
    // Searches for the start of the value only, so a shortened value in the line would fail as
    // well.
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_NE(line.find("BinkC"), std::string::npos);
    EXPECT_NE(line.find("12 bytes"), std::string::npos);
    EXPECT_NE(line.find(".store.test"), std::string::npos);
}

} // namespace
