#pragma once
// Turns the launch result into going online, going offline or the update-required alert, in
// the fixed order of steps the launch needs. The steps are the main window controller's;
// keeping the order here lets it be checked without a window.

#include <string>

class VDLaunchSteps {
  public:
    virtual ~VDLaunchSteps() = default;

    virtual void setNetworkOnline(bool online) = 0; // online also allows reachability to switch
    virtual void setLaunchChainComplete() = 0;
    virtual void removeMetricsCacheFiles() = 0;
    virtual void loadUserSession() = 0;
    virtual void signInFromLaunchHeaders() = 0;
    virtual void loadGameData() = 0;
    virtual void sendLaunchEvent(bool firstRun) = 0;
    virtual bool isFirstRun() const = 0;
    virtual void refreshWhitelist() = 0;
    // Answers whether the sidebar selected My Games.
    virtual bool createSidebarItems(bool online) = 0;
    // Answers whether the downloads list was shown.
    virtual bool processHelperInbox(bool showDownloads) = 0;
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

    // 0 offline, 1 online, 2 update required.
    void appLaunch(int result, const std::string &errorDescription);
    void goOnline();
    void goOffline(const std::string &errorDescription);

  private:
    VDLaunchSteps &steps_;
    bool done_ = false;
};
