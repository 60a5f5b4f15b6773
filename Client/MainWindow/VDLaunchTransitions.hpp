#pragma once
// Turns the launch result into going online, going offline or the update-required alert, in
// the fixed order of steps the launch needs. The steps are the main window controller's;
// keeping the order here lets it be checked without a window. The library loads while the
// main loop runs: what reads it (the helper's hand-off files, queued links, the offline
// window) waits for its end, and the store's home page, which does not, is asked for first.

#include <functional>
#include <memory>
#include <string>

class VDLaunchSteps {
  public:
    virtual ~VDLaunchSteps() = default;

    virtual void setNetworkOnline(bool online) = 0; // online also allows reachability to switch
    virtual void setLaunchChainComplete() = 0;
    virtual void removeMetricsCacheFiles() = 0;
    virtual void loadUserSession() = 0;
    virtual void signInFromLaunchHeaders() = 0;
    // Starts the library's load; `loaded` runs on the main thread once it is complete, which
    // may be before this returns.
    virtual void loadGameData(std::function<void()> loaded) = 0;
    virtual void sendLaunchEvent(bool firstRun) = 0;
    virtual bool isFirstRun() const = 0;
    virtual void refreshWhitelist() = 0;
    // Answers whether the sidebar selected My Games.
    virtual bool createSidebarItems(bool online) = 0;
    // Answers whether the downloads list was shown.
    virtual bool processHelperInbox(bool showDownloads) = 0;
    // Whether the helper left a file that may show the downloads or a store page.
    virtual bool helperInboxHoldsWork() const = 0;
    virtual bool hasRequestedStorePage() const = 0;
    virtual void loadStoreHomePage() = 0;
    virtual void bringMainWindowForward() = 0;
    virtual void updaterGoOnline() = 0;
    virtual void queryForOlderBuilds() = 0;
    virtual void resumeURLEventQueue() = 0;
    // The error's description, empty without one.
    virtual void showOfflineAlert(const std::string &errorDescription) = 0;
    virtual void hideStoreControlsForOffline() = 0;
    virtual void showMyGamesAll() = 0;
    virtual void showOfflineModeButton() = 0;
    virtual void showUpdateRequiredAlert() = 0;
};

class VDLaunchTransitions {
  public:
    explicit VDLaunchTransitions(VDLaunchSteps &steps) : steps_(steps) {}
    ~VDLaunchTransitions() { *alive_ = false; }
    VDLaunchTransitions(const VDLaunchTransitions &) = delete;
    VDLaunchTransitions &operator=(const VDLaunchTransitions &) = delete;

    // 0 offline, 1 online, 2 update required.
    void appLaunch(int result, const std::string &errorDescription);
    void goOnline();
    void goOffline(const std::string &errorDescription);

  private:
    void finishGoingOnline(bool showsMyGames, bool storeShown);
    void finishGoingOffline(const std::string &errorDescription);

    VDLaunchSteps &steps_;
    bool done_ = false;
    // A load that ends after the controller went does not reach it.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
