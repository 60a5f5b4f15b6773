/*
 * Runs the launch as a fixed series of calls on steps_, split in two around the library's load.
 * appLaunch picks the branch; goOnline and goOffline do what can be done at once and hand
 * loadGameData a callback, which runs the matching finish method. Both set done_, which turns
 * later appLaunch calls away, while the update-required alert leaves it unset.
 */
#include "Client/MainWindow/VDLaunchTransitions.hpp"

#include "Client/Foundation/VDLog.hpp"

void VDLaunchTransitions::appLaunch(int result, const std::string &errorDescription)
{
    // Each transition belongs to the launch and runs once.
    if (done_)
        return;
    switch (result) {
    case 1:
        VDLog(VDLogLevelInfo, "appLaunch success");
        goOnline();
        break;
    case 2:
        steps_.showUpdateRequiredAlert();
        break;
    default:
        VDLog(VDLogLevelError, "appLaunch failure");
        goOffline(errorDescription);
        break;
    }
}

void VDLaunchTransitions::goOnline()
{
    // Set before the first step, so an appLaunch made from within a step returns at once.
    done_ = true;
    steps_.setNetworkOnline(true);
    steps_.setLaunchChainComplete();
    VDLog(VDLogLevelInfo, "Client going online");
    steps_.removeMetricsCacheFiles();
    steps_.loadUserSession();
    steps_.signInFromLaunchHeaders();
    steps_.sendLaunchEvent(steps_.isFirstRun());
    steps_.refreshWhitelist();
    const bool showsMyGames = steps_.createSidebarItems(true);
    // A store page needs nothing of the library: asked for and shown now, it is on its way
    // while the library loads. My Games, and the hand-off files that may replace the page,
    // wait for the library.
    const bool storeFirst = !showsMyGames && !steps_.helperInboxHoldsWork();
    if (storeFirst) {
        if (!steps_.hasRequestedStorePage())
            steps_.loadStoreHomePage();
        steps_.bringMainWindowForward();
    }
    // The load may outlast this object, so the callback holds only a weak reference and tests it
    // before using this. The two flags are captured by value because goOnline may have returned by
    // then.
    steps_.loadGameData([this, alive = std::weak_ptr<bool>(alive_), showsMyGames, storeFirst] {
        if (auto held = alive.lock(); held && *held)
            finishGoingOnline(showsMyGames, storeFirst);
    });
}

void VDLaunchTransitions::finishGoingOnline(bool showsMyGames, bool storeShown)
{
    // Handled before the home page is considered: if it shows the downloads or requests a store
    // page, the home page must not replace that.
    const bool showsDownloads = steps_.processHelperInbox(true);
    // When storeShown is true, goOnline has already seen to the page and brought the window
    // forward.
    if (!storeShown) {
        if (!showsMyGames && !showsDownloads && !steps_.hasRequestedStorePage())
            steps_.loadStoreHomePage();
        steps_.bringMainWindowForward();
    }
    steps_.updaterGoOnline();
    steps_.queryForOlderBuilds();
    steps_.resumeURLEventQueue();
}

void VDLaunchTransitions::goOffline(const std::string &errorDescription)
{
    done_ = true;
    steps_.setNetworkOnline(false);
    steps_.setLaunchChainComplete();
    VDLog(VDLogLevelWarning, "Client going offline");
    steps_.loadGameData([this, alive = std::weak_ptr<bool>(alive_), errorDescription] {
        if (auto held = alive.lock(); held && *held)
            finishGoingOffline(errorDescription);
    });
}

void VDLaunchTransitions::finishGoingOffline(const std::string &errorDescription)
{
    steps_.showOfflineAlert(errorDescription);
    steps_.createSidebarItems(false);
    steps_.hideStoreControlsForOffline();
    steps_.showMyGamesAll();
    steps_.showOfflineModeButton();
    steps_.bringMainWindowForward();
    steps_.resumeURLEventQueue();
}
