#pragma once
// Keeps the application itself up to date through Platform::Updater: one check in the launch
// chain (with a build-number check first), then one a day while online, and menu checks.
// Outside the launch chain a found update may be put off while the user is busy, a sheet is
// open or a critical operation runs, then offered through a sheet or a notification; errors
// go to the store. Main thread, but for the daily timer's wait and the error report.

#include "Client/Foundation/VDDebugChecks.hpp"
#include "Client/Shell/VDUpdateItemFilter.hpp"
#include "Client/Shell/VDUpdaterEnvironment.hpp"
#include "Platform/Core/Timer.hpp"
#include "Platform/System/Updater.hpp"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char *VDDebugSkipLaunchUpdateCheck = "VDDebugSkipLaunchUpdateCheck";
inline constexpr const char *VDDebugSkipDailyUpdateCheck = "VDDebugSkipDailyUpdateCheck";
inline constexpr const char *VDDebugLocalAppcast = "VDDebugLocalAppcast";
inline constexpr const char *VDUpdateRelaunchingMarker = "UpdateRelaunchingMarker";
inline constexpr const char *VDUpdaterNotificationIdentifier = "software-update";
// What the update notification carries under "Updater" in its user info (sent as the target of
// its click's action), which tells its click from a game's.
inline constexpr const char *VDUpdaterNotificationUserInfoValue = "updateAvailable";

class VDUpdaterController : public Platform::UpdaterDelegate {
  public:
    static constexpr const char *compiledBuildNumber = ORVELLE_VERSION_STRING;
    static constexpr double dailyInterval = 86'400;
    static constexpr double postponeInterval = 10'800;
    static constexpr double parkedInterval = 31'536'000;
    static constexpr std::int64_t delayLimit = 5;
    static constexpr std::int64_t userDelayLimit = 3;

    // Made on first use with the application's environment.
    static VDUpdaterController &sharedController();
    // Replaces the shared controller (tests); null drops it.
    static void setSharedController(std::unique_ptr<VDUpdaterController> controller);

    VDUpdaterController(VDUpdaterEnvironment environment, VDUpdateItemFilter filter);
    ~VDUpdaterController() override;

    // The launch chain's step: done runs exactly once when the chain may go on (not when
    // the build-number check quits).
    void startForLaunchChain(std::function<void()> done);
    void doUpdateCheck();
    void goOnline();
    void userCheckForUpdate();
    void checkForUpdates(bool userInitiated);
    bool inLaunchChain() const { return !gcdUpdateTimer_; }
    void reset();
    void showUpdateWindow();
    VDUpdateSheetText prepUpdateWindow() const;
    void windowDidBecomeMain();
    // Activation type 1 (click) or 2 (action button) of a notification with its user info.
    bool handleUserNotification(int activationType, const Platform::Dictionary &userInfo);
    void clearUserNotification();
    static std::string stringForUpdateCheck(long kind);

    std::int64_t getUserActivity();
    void logUpdaterError(const std::optional<std::string> &context);
    std::optional<std::string> reduceDescription() const;
    std::optional<std::string> retrieveUpdaterLogs() const;
    void updateSheetDidEnd(std::int64_t answer);
    // The "ovl" feed of the store the application talks to.
    static std::string feedURL();

    // The update framework's questions and reports.
    bool mayPerformUpdateCheck(Platform::UpdateCheckKind kind) override;
    std::string feedURLString() override;
    void didFinishLoadingAppcast(const Platform::Appcast &) override;
    std::optional<Platform::AppcastItem> bestValidUpdate(const Platform::Appcast &appcast) override;
    void didFindValidUpdate(const Platform::AppcastItem &) override;
    bool shouldProceedWithUpdate(const Platform::AppcastItem &, Platform::UpdateCheckKind kind) override;
    bool shouldAskBeforeInstalling() override;
    void didNotFindUpdate(const Platform::Error &error) override;
    void didDismissUpdate(const Platform::AppcastItem &) override;
    void failedToDownloadUpdate(const Platform::AppcastItem &, const Platform::Error &error) override;
    void userDidCancelDownload() override;
    void didAbortWithError(const Platform::Error &error) override;
    void willRelaunchApplication() override;

    // State of the cycle, for the menu and tests.
    bool userAcceptedUpdate() const { return userAcceptedUpdate_; }
    bool userInitiatedUpdate() const { return userInitiatedUpdate_; }
    std::int64_t userDelayCount() const { return userDelayCount_; }
    std::int64_t sheetOrIdleDelayCount() const { return sheetOrIdleDelayCount_; }
    std::int64_t criticalDelayCount() const { return criticalDelayCount_; }
    static std::int32_t failureCount();
    std::optional<Platform::Error> updaterError() const;
    bool notificationPending() const { return userNotificationPending_; }
    // The daily timer's interval as last set; 0 before goOnline.
    double timerInterval() const { return timerInterval_; }
    Platform::Updater *updater() const { return updater_.get(); }

  private:
    void log(const std::string &text, bool error = false);
    void finishLaunchCheck();
    void rescheduleTimer(double seconds);
    void presentUpdate();
    void postpone(std::int64_t &counter, const char *reason);
    bool isNewestVersionReason(const Platform::Error &error) const;
    // A check the user asked for ends without an update: say so.
    void answerUserCheck(bool upToDate, const std::string &reason);

    VDUpdaterEnvironment environment_;
    VDUpdateItemFilter filter_;
    std::shared_ptr<Platform::Updater> updater_;
    std::function<void()> launchChainDone_;

    bool userAcceptedUpdate_ = false;
    bool userInitiatedUpdate_ = false;
    mutable std::mutex errorMutex_;
    std::optional<Platform::Error> updaterError_;
    std::shared_ptr<Platform::Timer> gcdUpdateTimer_;
    double timerInterval_ = 0;
    std::int64_t userDelayCount_ = 0;
    std::int64_t sheetOrIdleDelayCount_ = 0;
    std::int64_t criticalDelayCount_ = 0;
    bool userNotificationPending_ = false;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
