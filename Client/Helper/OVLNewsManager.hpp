#pragma once
// The store's news: the feed is fetched every three hours (every twelve while news is
// off), pending items wait in a table keyed by their identity, and every fifteen minutes
// one of them may be shown, when the user is past the first week, not in a full-screen
// program and not busy. An item that ended is remembered so nothing older returns.

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Helper/OVLNewsWindow.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Clock;
class UserDefaults;
} // namespace Platform
class OVLNewsSwitch;

class OVLNewsManager {
  public:
    static constexpr double checkInterval = 10'800;
    static constexpr double displayInterval = 900;
    static constexpr double firstWeek = 604'800;
    static constexpr double busySeconds = 9;
    // Marks an item whose display time is over, so it is not shown again.
    static constexpr const char *displayEndKey = "News Item Display End";

    struct Dependencies {
        const Platform::Clock *clock = nullptr;
        Platform::UserDefaults *defaults = nullptr;
        // Seconds since the last input; nullopt (unknown) counts as busy.
        std::function<std::optional<double>()> idleSeconds;
        // Fetches the feed and hands its body (nullopt on any failure) to the completion,
        // on the main thread.
        std::function<void(std::function<void(std::optional<std::string>)>)> fetchFeed;
        std::function<bool()> menuBarHidden;
        double buildDate = 0; // seconds since 1970
        bool runTimers = true;
    };

    OVLNewsManager(Dependencies dependencies, OVLNewsSwitch &newsSwitch);
    ~OVLNewsManager();

    void setWindows(OVLNewsWindow *newsWindow, OVLNewsWindow *promotionWindow);

    void start();
    void stop();
    void getNewsData();
    void findNewNewsItems(const std::string &feedBody);
    void findNewNewsItems(const std::vector<Platform::Dictionary> &items);
    void isItTimeForNews();
    void showNewsItem(const OVLNewsItem &item, bool important);
    void updateNewsPrefs();

    static bool isExpired(const Platform::Dictionary &item, double now, double buildDate);
    // A feed body: an array of objects, or one object; nullopt for anything else.
    static std::optional<std::vector<Platform::Dictionary>> parseFeed(const std::string &body);

    std::vector<std::int64_t> pendingKeys() const;
    std::int64_t oldestNewsItemID() const;
    std::int64_t importantFeedID() const;

  private:
    void endItemLocked(const OVLNewsItem &item);

    Dependencies dependencies_;
    OVLNewsSwitch &newsSwitch_;
    OVLNewsWindow *newsWindow_ = nullptr;
    OVLNewsWindow *promotionWindow_ = nullptr;

    mutable std::recursive_mutex mutex_;
    std::map<std::int64_t, OVLNewsItem> items_;
    std::int64_t oldestNewsItemID_ = 1;
    std::int64_t importantFeedID_ = 0;
    int skippedChecks_ = 0;
    bool started_ = false;
    VDTimer checkTimer_;
    VDTimer displayTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
