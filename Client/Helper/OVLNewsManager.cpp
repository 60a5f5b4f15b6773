/*
 * Moves news from the feed to the screen. start() loads the remembered id and sets two timers: one
 * fetches the feed, whose fresh items enter the table, the other offers the item with the lowest
 * key to its window. An item leaves the table once it carries the end mark and updateNewsPrefs()
 * runs, which also stores its key as the new lower bound. One mutex guards the table and that
 * bound, and feed items are ignored unless start() has run.
 */
#include "Client/Helper/OVLNewsManager.hpp"

#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLNewsSwitch.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <nlohmann/json.hpp>

namespace {

// Set by showNewsItem() once the window was told to show, and read back by isItTimeForNews() to
// learn whether that happened.
constexpr const char *displayStartKey = "News Item Display Start";

// News and promotions share one range of keys, so both are ordered in the same table. An item with
// neither id gets nullopt and is never stored.
std::optional<std::int64_t> identity(const Platform::Dictionary &item)
{
    // A promotion is known by its FeedID, which wins when an item carries both.
    for (const char *key : {"FeedID", "NewsID"})
        if (const Platform::Value *value = Platform::find(item, key); value && !value->isNull())
            return value->integerValue();
    return std::nullopt;
}

// Objects, arrays and null become a null Value, which dictionaryFromJson() leaves out. The integer
// test must come before is_number(), which is true for integers too and would turn ids into
// doubles.
Platform::Value fromJson(const nlohmann::json &value)
{
    if (value.is_string())
        return Platform::Value(value.get<std::string>());
    if (value.is_boolean())
        return Platform::Value(value.get<bool>());
    if (value.is_number_integer())
        return Platform::Value(value.get<std::int64_t>());
    if (value.is_number())
        return Platform::Value(value.get<double>());
    return {};
}

Platform::Dictionary dictionaryFromJson(const nlohmann::json &object)
{
    Platform::Dictionary item;
    for (const auto &[key, value] : object.items())
        if (Platform::Value converted = fromJson(value); !converted.isNull())
            item[key] = std::move(converted);
    return item;
}

} // namespace

OVLNewsManager::OVLNewsManager(Dependencies dependencies, OVLNewsSwitch &newsSwitch)
    : dependencies_(std::move(dependencies)), newsSwitch_(newsSwitch)
{
    // Unset dependencies fall back to the system's clock and defaults, so later code uses both
    // pointers unchecked.
    if (!dependencies_.clock)
        dependencies_.clock = &Platform::Clock::system();
    if (!dependencies_.defaults)
        dependencies_.defaults = &Platform::UserDefaults::standardUserDefaults();
}

OVLNewsManager::~OVLNewsManager()
{
    *alive_ = false;
    stop();
}

void OVLNewsManager::setWindows(OVLNewsWindow *newsWindow, OVLNewsWindow *promotionWindow)
{
    newsWindow_ = newsWindow;
    promotionWindow_ = promotionWindow;
}

void OVLNewsManager::start()
{
    {
        std::lock_guard lock(mutex_);
        const Platform::Value stored = dependencies_.defaults->objectForKey(OVLOldestNewsItemKey);
        // With nothing stored the bound is 1, and an item needs a key above the bound, so the
        // first acceptable key is 2.
        oldestNewsItemID_ = stored.isNull() ? 1 : stored.integerValue();
        items_.clear();
        started_ = true;
    }
    if (!dependencies_.runTimers)
        return;
    // The callbacks hold only a weak pointer. It expires with the manager, so a callback that
    // comes later does nothing instead of using a destroyed object.
    std::weak_ptr<bool> alive = alive_;
    checkTimer_ = VDTimerCreate(
        true, true, Platform::Timer::mainQueue(),
        [this, alive] {
            if (alive.lock())
                getNewsData();
        },
        checkInterval, 10);
    displayTimer_ = VDTimerCreate(
        true, false, Platform::Timer::mainQueue(),
        [this, alive] {
            if (alive.lock())
                isItTimeForNews();
        },
        displayInterval, 10);
}

void OVLNewsManager::stop()
{
    VDTimerCancel(checkTimer_);
    VDTimerCancel(displayTimer_);
    checkTimer_.reset();
    displayTimer_.reset();
    // A feed reply that arrives after this point finds started_ false and is dropped, so the table
    // stays empty until the next start().
    std::lock_guard lock(mutex_);
    items_.clear();
    started_ = false;
}

void OVLNewsManager::getNewsData()
{
    // While news is off, three checks are skipped (the counter goes 0, 1, 2, 3) and the fourth
    // fetches and resets it: four times three hours gives the twelve.
    if (newsSwitch_.isOff() && skippedChecks_ != 3) {
        ++skippedChecks_;
        return;
    }
    skippedChecks_ = 0;
    if (!dependencies_.fetchFeed)
        return;
    std::weak_ptr<bool> alive = alive_;
    dependencies_.fetchFeed([this, alive](std::optional<std::string> body) {
        if (alive.lock() && body)
            findNewNewsItems(*body);
    });
}

std::optional<std::vector<Platform::Dictionary>> OVLNewsManager::parseFeed(const std::string &body)
{
    // With exceptions turned off, malformed text yields a discarded value, which is neither object
    // nor array and so ends in nullopt.
    const nlohmann::json feed = nlohmann::json::parse(body, nullptr, false);
    std::vector<Platform::Dictionary> items;
    if (feed.is_object()) {
        items.push_back(dictionaryFromJson(feed));
    } else if (feed.is_array()) {
        for (const auto &element : feed)
            if (element.is_object())
                items.push_back(dictionaryFromJson(element));
    } else {
        return std::nullopt;
    }
    return items;
}

void OVLNewsManager::findNewNewsItems(const std::string &feedBody)
{
    if (auto items = parseFeed(feedBody))
        findNewNewsItems(*items);
}

// A missing or zero "Expires" never expires. A date before the build counts as expired whatever
// the clock says: with a build date of 1000, an item expiring at 900 is refused even when now is
// 800.
bool OVLNewsManager::isExpired(const Platform::Dictionary &item, double now, double buildDate)
{
    const Platform::Value *expires = Platform::find(item, "Expires");
    const double when = expires ? expires->doubleValue() : 0;
    return when > 0 && (when < buildDate || now > when);
}

void OVLNewsManager::findNewNewsItems(const std::vector<Platform::Dictionary> &items)
{
    std::lock_guard lock(mutex_);
    if (!started_)
        return;
    const double now = dependencies_.clock->now().secondsSince1970;
    for (const Platform::Dictionary &item : items) {
        if (isExpired(item, now, dependencies_.buildDate))
            continue;
        const auto key = identity(item);
        // An item already waiting is kept rather than replaced, so the display marks written into
        // it survive the next fetch of the same feed.
        if (!key || *key <= oldestNewsItemID_ || items_.count(*key))
            continue;
        items_[*key] = std::make_shared<Platform::Dictionary>(item);
        const Platform::Value *feedID = Platform::find(item, "FeedID");
        const Platform::Value *important = Platform::find(item, "Important");
        // Only one promotion can hold the mark; with several in a feed, the last one accepted
        // wins.
        if (feedID && !feedID->isNull() && important && important->integerValue() == 1)
            importantFeedID_ = *key;
    }
}

void OVLNewsManager::isItTimeForNews()
{
    std::lock_guard lock(mutex_);
    if ((newsWindow_ && newsWindow_->isVisible()) || (promotionWindow_ && promotionWindow_->isVisible()))
        return;
    if (dependencies_.menuBarHidden && dependencies_.menuBarHidden())
        return;
    const double now = dependencies_.clock->now().secondsSince1970;
    // Without a recorded first run there is no waiting period.
    if (const auto firstRun = dependencies_.defaults->objectForKey(OVLFirstRunDateKey).date())
        if (now - firstRun->secondsSince1970 < firstWeek)
            return;
    const bool off = newsSwitch_.isOff();
    if (off && importantFeedID_ == 0)
        return;
    if (dependencies_.idleSeconds) {
        // Unknown counts as busy: news must not pop up while the user may be typing.
        const auto idle = dependencies_.idleSeconds();
        if (!idle || *idle <= busySeconds)
            return;
    }
    if (items_.empty())
        return;
    // This is a copy, not a reference into the table: endItemLocked() erases the entry, and the
    // item must outlive that.
    const auto [key, item] = *items_.begin();
    // While news is off, each call ends one ordinary item until the important one is in front.
    // With keys 5, 7 and an important 9, two calls clear 5 and 7 and the third can show 9.
    if (off && importantFeedID_ != key) {
        endItemLocked(item);
        return;
    }
    const bool important = importantFeedID_ == key;
    if (isExpired(*item, now, dependencies_.buildDate)) {
        endItemLocked(item);
        return;
    }
    showNewsItem(item, important);
    // The mark stays until the promotion is really on screen: its image may still be loading.
    if (important && item->count(displayStartKey))
        importantFeedID_ = 0;
}

void OVLNewsManager::showNewsItem(const OVLNewsItem &item, bool important)
{
    OVLNewsWindow *window = nullptr;
    if (item->count("NewsID"))
        window = newsWindow_;
    else if (item->count("FeedID"))
        window = promotionWindow_;
    // When the content is not ready the item gets no start mark and stays in the table, so a later
    // display check tries again.
    if (!window || !window->loadContent(item, important))
        return;
    window->showNewsItem();
    (*item)[displayStartKey] = Platform::Value("yes");
}

void OVLNewsManager::endItemLocked(const OVLNewsItem &item)
{
    (*item)[displayEndKey] = Platform::Value("yes");
    updateNewsPrefs();
}

void OVLNewsManager::updateNewsPrefs()
{
    // The mutex has to be recursive: isItTimeForNews() already holds it when it gets here through
    // endItemLocked().
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> ended;
    for (const auto &[key, item] : items_)
        if (item->count(displayEndKey))
            ended.push_back(key);
    // Keys are gathered first because erasing inside the loop over the table would invalidate its
    // iterator. They come in ascending order, so with 5 and 8 ended the stored bound finishes at
    // 8.
    for (const std::int64_t key : ended) {
        oldestNewsItemID_ = key;
        items_.erase(key);
        dependencies_.defaults->setInteger(oldestNewsItemID_, OVLOldestNewsItemKey);
    }
    if (!ended.empty())
        dependencies_.defaults->synchronize();
}

std::vector<std::int64_t> OVLNewsManager::pendingKeys() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::int64_t> keys;
    for (const auto &[key, item] : items_)
        keys.push_back(key);
    return keys;
}

std::int64_t OVLNewsManager::oldestNewsItemID() const
{
    std::lock_guard lock(mutex_);
    return oldestNewsItemID_;
}

std::int64_t OVLNewsManager::importantFeedID() const
{
    std::lock_guard lock(mutex_);
    return importantFeedID_;
}
