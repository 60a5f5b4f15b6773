/*
 * Decides when to look for an update, when to tell the user and when an installation may go ahead.
 * During launch the framework's answer leads to finishLaunchCheck, which runs the chain's stored
 * callback; after goOnline a timer starts the checks, and reset or postpone sets its next firing.
 * An update found outside the chain is refused at first and shown to the user, and accepting it
 * starts another check that is let through. Failures wait in updaterError_ until logUpdaterError
 * sends them. Tasks on the main queue test alive_ first, as the controller may be gone by then.
 */
#include "Client/Shell/VDUpdaterController.hpp"

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Shell/VDUpdateErrorReport.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/UpdaterError.hpp"
#include "Platform/UI/Image.hpp"
#include "Platform/UI/ResourceImages.hpp"

#include <fmt/format.h>
#include <utility>

namespace {

namespace U = Platform::UpdaterError;

// Holds the instance for sharedController and setSharedController; it is empty until one of them
// fills it.
std::unique_ptr<VDUpdaterController> &sharedInstance()
{
    static std::unique_ptr<VDUpdaterController> instance;
    return instance;
}

// Counts for the whole process, not for one controller. Nothing lowers it, not even reset, so
// failures add up until the application quits.
std::atomic<std::int32_t> failureCounter{0};

Platform::UserDefaults &updaterDefaults()
{
    return Platform::UserDefaults::standardUserDefaults();
}

std::string localized(const char *text)
{
    return Platform::localizedString(text);
}

const char *updateAvailableText = "An update to the Orvelle software is now available.";

} // namespace

VDUpdaterController &VDUpdaterController::sharedController()
{
    auto &instance = sharedInstance();
    // The filter gets the function itself and not its result, so beta participation and language
    // are read at each question and not frozen here.
    if (!instance)
        instance = std::make_unique<VDUpdaterController>(
            VDUpdaterEnvironment::forApplication(), VDUpdateItemFilter(&VDUpdateItemFilter::currentMachine));
    return *instance;
}

// Destroys the controller held before, so references from sharedController must not be kept across
// this call. After a null, the next sharedController makes a new one.
void VDUpdaterController::setSharedController(std::unique_ptr<VDUpdaterController> controller)
{
    sharedInstance() = std::move(controller);
}

std::int32_t VDUpdaterController::failureCount()
{
    return failureCounter.load();
}

VDUpdaterController::VDUpdaterController(VDUpdaterEnvironment environment, VDUpdateItemFilter filter)
    : environment_(std::move(environment)), filter_(std::move(filter))
{
    // Neither an automatic installation nor a skipped version may outlive a launch.
    updaterDefaults().removeObjectForKey("OUAutomaticallyUpdate");
    updaterDefaults().removeObjectForKey("OUSkippedVersion");
    // Set before the updater is made, so that lines logged during its creation already reach the
    // application's log.
    Platform::Updater::log().setSink([](bool error, const std::string &text) {
        VDLogText(error ? VDLogLevelError : VDLogLevelInfo, text);
    });
    // The updater gets this controller to call back. Without a factory, or when the factory gives
    // none, updater_ stays null and the methods that use it test for that.
    if (environment_.makeUpdater)
        updater_ = environment_.makeUpdater(this);
}

VDUpdaterController::~VDUpdaterController()
{
    // Cleared first: a timer handler or queued task that still manages to lock the flag then reads
    // false and leaves the controller alone.
    alive_->store(false);
    if (gcdUpdateTimer_)
        gcdUpdateTimer_->cancel();
    clearUserNotification();
}

void VDUpdaterController::log(const std::string &text, bool error)
{
    Platform::Updater::log().log(text, error);
}

std::string VDUpdaterController::stringForUpdateCheck(long kind)
{
    switch (kind) {
    case 0:
        return "standard";
    case 1:
        return "background";
    case 2:
        return "probing";
    default:
        return "*unknown*";
    }
}

std::string VDUpdaterController::feedURL()
{
    // No slash is added, so storeBase has to end in one.
    return VDEndpoints::current()->storeBase + "updates/appcast.xml";
}

// The launch chain

void VDUpdaterController::startForLaunchChain(std::function<void()> done)
{
    // Stored before the check starts, because doUpdateCheck can finish the chain before it
    // returns.
    launchChainDone_ = std::move(done);
    doUpdateCheck();
}

// Empties the member before calling, so the chain goes on once even when the framework reports the
// same result through both didNotFindUpdate and didAbortWithError.
void VDUpdaterController::finishLaunchCheck()
{
    if (auto done = std::exchange(launchChainDone_, nullptr))
        done();
}

void VDUpdaterController::doUpdateCheck()
{
    if (!inLaunchChain()) {
        // Already checking on its timer: the chain must not wait for a check that never comes.
        finishLaunchCheck();
        return;
    }
    log("Beginning software update...");
    // Comes before start, so that a feed address left in the defaults is gone when the updater
    // begins.
    if (updater_)
        updater_->clearFeedURLFromUserDefaults();
    // A bundle whose build number differs from the compiled one gets no update check: the updater
    // is not started and the alert is shown instead.
    if (environment_.bundleVersion != compiledBuildNumber) {
        log(fmt::format("Build number mismatch detected ({} vs {}).", environment_.bundleVersion,
                        compiledBuildNumber),
            true);
        // Dropped without being called, so the launch does not go on after the alert.
        launchChainDone_ = nullptr; // the chain ends here
        if (environment_.runBuildMismatchAlert)
            environment_.runBuildMismatchAlert(
                localized("Failed to validate application build number"),
                fmt::format("This host has mismatched build numbers ({} vs {}).\nPlease visit OrvelleNet to "
                            "download the latest version of this app.",
                            environment_.bundleVersion, compiledBuildNumber));
        return;
    }
    if (updater_)
        updater_->start();
    // The updater has been started even when the debug setting skips this check, so later checks
    // can still use it. With no updater nobody would ever answer, so the chain is finished here.
    if (updaterDefaults().boolForKey(VDDebugSkipLaunchUpdateCheck) || !updater_) {
        log("Skipping the software update check at launch");
        finishLaunchCheck();
        return;
    }
    // The check runs from the main queue after this call has returned. The weak pointer covers a
    // controller already destroyed, the flag one that is being destroyed.
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    Platform::MainQueue::async([this, alive] {
        if (auto flag = alive.lock(); flag && *flag)
            checkForUpdates(false);
    });
}

// Checks and the timer

void VDUpdaterController::checkForUpdates(bool userInitiated)
{
    log(userInitiated ? "Checking for software update (user initiated)..."
                      : "Checking for software update...");
    // Set before the framework is asked, since its callbacks read this flag to decide whether the
    // user is waiting for an answer.
    userInitiatedUpdate_ = userInitiated;
    // Timed checks ask for the Standard kind too, because mayPerformUpdateCheck refuses
    // Background.
    if (updater_)
        updater_->checkForUpdates(Platform::UpdateCheckKind::Standard);
}

void VDUpdaterController::userCheckForUpdate()
{
    // An environment that cannot tell whether the network is up counts as offline.
    if (!environment_.networkOnline || !environment_.networkOnline()) {
        answerUserCheck(false, "Orvelle is offline. Check the network connection and try again.");
        return;
    }
    if (!updater_) {
        answerUserCheck(false, "Updates are not available for this copy of Orvelle: it does not run from "
                               "its installed application.");
        return;
    }
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    Platform::MainQueue::async([this, alive] {
        if (auto flag = alive.lock(); flag && *flag)
            checkForUpdates(true);
    });
}

void VDUpdaterController::goOnline()
{
    // Sends the error that a failed launch check left behind. Such errors are only stored during
    // the chain and wait for this call.
    logUpdaterError(std::string("Launch"));
    userAcceptedUpdate_ = false;
    userInitiatedUpdate_ = false;
    userDelayCount_ = sheetOrIdleDelayCount_ = criticalDelayCount_ = 0;
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    // Copied for the timer's handler, which runs on a background queue and so does not have to
    // reach into environment_ from there.
    auto online = environment_.networkOnline;
    gcdUpdateTimer_ = Platform::Timer::create(
        Platform::Timer::Clock::Wall, false, Platform::Timer::backgroundQueue(),
        [this, alive, online] {
            // Tested here before any work and again on the main queue, as the controller can go
            // away between the two.
            if (auto flag = alive.lock(); !flag || !*flag)
                return;
            // Runs on the timer's background queue, so a wait here does not hold up the main
            // thread.
            VDWaitAfterWake(15);
            if (updaterDefaults().boolForKey(VDDebugSkipDailyUpdateCheck)) {
                Platform::Updater::log().log("Skipping the daily software update check");
                return;
            }
            if (online && online())
                Platform::MainQueue::async([this, alive] {
                    if (auto flag = alive.lock(); flag && *flag)
                        checkForUpdates(false);
                });
        },
        dailyInterval, 30);
    timerInterval_ = dailyInterval;
}

void VDUpdaterController::rescheduleTimer(double seconds)
{
    // There is no timer before goOnline, so a call during the launch chain changes nothing.
    if (!gcdUpdateTimer_)
        return;
    gcdUpdateTimer_->reschedule(Platform::Timer::Clock::Wall, false, seconds, 30);
    timerInterval_ = seconds;
}

// Starts a fresh round after a check has ended: the postponements are forgotten, a waiting
// notification is withdrawn and the next check is a day's interval away.
void VDUpdaterController::reset()
{
    userAcceptedUpdate_ = false;
    userInitiatedUpdate_ = false;
    userDelayCount_ = sheetOrIdleDelayCount_ = criticalDelayCount_ = 0;
    clearUserNotification();
    rescheduleTimer(dailyInterval);
}

// Postponing and presenting

std::int64_t VDUpdaterController::getUserActivity()
{
    // Reading the flag also clears it, so only the first question after a user's own check returns
    // -1. That level never counts as activity, because the user is waiting for the result.
    if (std::exchange(userInitiatedUpdate_, false))
        return -1;
    if (!environment_.applicationActive || !environment_.applicationActive())
        return 0;
    // An unknown idle time is not taken as activity. In an active application, 12 seconds idle
    // gives level 1; 45 seconds gives 2 while an idle inhibit is held and 0 otherwise.
    const std::optional<double> idle = environment_.idleSeconds ? environment_.idleSeconds() : std::nullopt;
    if (idle && *idle < 30)
        return 1;
    if (environment_.idleInhibitHeld && environment_.idleInhibitHeld())
        return 2;
    return 0;
}

// The counter is passed by reference because activity and open sheets share one while critical
// operations have their own. It goes up before the log line, so the number left already includes
// this postponement.
void VDUpdaterController::postpone(std::int64_t &counter, const char *reason)
{
    ++counter;
    log(fmt::format("Software update postponed for {} ({} left)", reason, delayLimit - counter), true);
    rescheduleTimer(postponeInterval);
}

bool VDUpdaterController::shouldProceedWithUpdate(const Platform::AppcastItem &,
                                                  Platform::UpdateCheckKind kind)
{
    log(fmt::format("Software update should proceed {} ({})", static_cast<long>(kind),
                    stringForUpdateCheck(static_cast<long>(kind))));
    // These are the two cases in which the framework may go on. In all others the method returns
    // false, and the update comes back through a new check once the user has accepted it.
    if (inLaunchChain() || userAcceptedUpdate_)
        return true;
    log("Software update found");
    const std::int64_t level = getUserActivity();
    const bool critical =
        environment_.criticalActivityInProgress && environment_.criticalActivityInProgress();
    // Each reason can hold the update back only until its counter reaches delayLimit; after that
    // the test fails and the next one is tried. When none is left, the update is presented in
    // spite of the activity.
    if ((level == 1 || level == 2) && sheetOrIdleDelayCount_ < delayLimit) {
        // The formatted text is a temporary that lives until the call returns, so postpone must
        // not keep the pointer.
        postpone(sheetOrIdleDelayCount_, fmt::format("user activity (level {})", level).c_str());
    } else if (environment_.mainWindowHasSheet && environment_.mainWindowHasSheet() &&
               sheetOrIdleDelayCount_ < delayLimit) {
        postpone(sheetOrIdleDelayCount_, "an open sheet");
    } else if (critical && criticalDelayCount_ < delayLimit) {
        postpone(criticalDelayCount_, "a critical operation");
    } else {
        // Moves the timer to the parked interval while the user decides; the answer to the sheet
        // sets it again or starts the next check.
        rescheduleTimer(parkedInterval);
        std::weak_ptr<std::atomic<bool>> alive = alive_;
        // Presented from the main queue, so that the framework gets its false before a
        // notification or sheet appears.
        Platform::MainQueue::async([this, alive] {
            if (auto flag = alive.lock(); flag && *flag)
                presentUpdate();
        });
    }
    return false;
}

bool VDUpdaterController::shouldAskBeforeInstalling()
{
    // In the launch chain the framework asks the user itself; later the sheet has already done so.
    return inLaunchChain();
}

void VDUpdaterController::presentUpdate()
{
    const bool key = environment_.mainWindowIsKey && environment_.mainWindowIsKey();
    // With the main window in the background, a notification goes out first. If one is already
    // pending, or the window is key, the sheet is shown directly.
    if (!key && !userNotificationPending_) {
        Platform::UserNotification notification;
        notification.identifier = VDUpdaterNotificationIdentifier;
        notification.title = localized("Software Update Found");
        notification.body = localized(updateAvailableText);
        notification.defaultAction = "app.update-available";
        notification.actionTarget = VDUpdaterNotificationUserInfoValue;
        // The downloader's picture, when the resources have it.
        if (const auto picture = Platform::ResourceImages::load("OVLDownloader.svg"))
            notification.image = Platform::Image::fromTexture(picture.texture);
        if (environment_.deliverNotification)
            environment_.deliverNotification(notification);
        // Set even when nothing could be delivered, so windowDidBecomeMain still brings up the
        // sheet when the user returns.
        userNotificationPending_ = true;
        log("Sending user notification", true);
        return;
    }
    showUpdateWindow();
}

VDUpdateSheetText VDUpdaterController::prepUpdateWindow() const
{
    // The count goes up with each "Not Now", so the first three sheets offer that button and the
    // fourth offers "Quit". updateSheetDidEnd tests the same limit and must stay in step with this
    // one.
    if (userDelayCount_ > 2)
        return {localized(updateAvailableText), Platform::localizedString("Quit", "VDAlerts")};
    return {localized("An update to the Orvelle software is now available. Do you want to install it now?"),
            {}};
}

void VDUpdaterController::showUpdateWindow()
{
    // Clears the pending mark before the sheet opens; otherwise the main window becoming active
    // again would show a second one.
    clearUserNotification();
    std::weak_ptr<std::atomic<bool>> alive = alive_;
    if (environment_.showSheet)
        environment_.showSheet(prepUpdateWindow(), [this, alive](std::int64_t answer) {
            if (auto flag = alive.lock(); flag && *flag)
                updateSheetDidEnd(answer);
        });
}

void VDUpdaterController::updateSheetDidEnd(std::int64_t answer)
{
    // Asked again because a critical operation may have begun while the sheet was open.
    const bool critical =
        environment_.criticalActivityInProgress && environment_.criticalActivityInProgress();
    if (answer == 1000) {
        log("Accepted software update");
        if (critical && criticalDelayCount_ < delayLimit) {
            if (environment_.showInformational)
                environment_.showInformational(
                    localized("Software update is unavailable."),
                    localized(
                        "The update process cannot be started at this time because a critical operation "
                        "is in progress."));
            // Uses the same counter as shouldProceedWithUpdate, so the two together cannot delay
            // the update beyond delayLimit. The user's acceptance is not kept, and the sheet has
            // to be answered again later.
            postpone(criticalDelayCount_, "a critical operation");
            return;
        }
        // Must be set before the new check, as it is what makes shouldProceedWithUpdate return
        // true this time.
        userAcceptedUpdate_ = true;
        if (environment_.pauseAllDownloads)
            environment_.pauseAllDownloads();
        checkForUpdates(false);
        return;
    }
    // Tested before the count goes up, so it matches the button the user saw: with a count of 2
    // the sheet said "Not Now", with 3 it said "Quit".
    if (userDelayCount_ > 2 && environment_.terminate)
        environment_.terminate();
    ++userDelayCount_;
    log(fmt::format("Software update postponed by the user ({} left)", userDelayLimit - userDelayCount_),
        true);
    rescheduleTimer(dailyInterval);
}

void VDUpdaterController::windowDidBecomeMain()
{
    if (userNotificationPending_)
        showUpdateWindow();
}

bool VDUpdaterController::handleUserNotification(int activationType, const Platform::Dictionary &userInfo)
{
    if (activationType != 1 && activationType != 2)
        return false;
    // Notifications without this controller's tag are left to others by returning false. One of
    // its own returns true even when it is no longer pending, but then opens no sheet.
    const Platform::Value *tag = Platform::find(userInfo, "Updater");
    if (!tag || !tag->string() || *tag->string() != VDUpdaterNotificationUserInfoValue)
        return false;
    if (userNotificationPending_)
        showUpdateWindow();
    return true;
}

void VDUpdaterController::clearUserNotification()
{
    // Withdraws only while one is pending, so the destructor, reset and showUpdateWindow can call
    // this at any time.
    if (!userNotificationPending_)
        return;
    if (environment_.withdrawNotification)
        environment_.withdrawNotification(VDUpdaterNotificationIdentifier);
    userNotificationPending_ = false;
}

// The framework's questions and reports

bool VDUpdaterController::mayPerformUpdateCheck(Platform::UpdateCheckKind kind)
{
    const long number = static_cast<long>(kind);
    log(fmt::format("Software update may perform {} ({}) ", number, stringForUpdateCheck(number)));
    return kind != Platform::UpdateCheckKind::Background;
}

std::string VDUpdaterController::feedURLString()
{
    if (updaterDefaults().boolForKey(VDDebugLocalAppcast)) {
        log("Software update feed switched to the local server");
        return "http://127.0.0.1:8080/updates/appcast.xml";
    }
    return feedURL();
}

void VDUpdaterController::didFinishLoadingAppcast(const Platform::Appcast &)
{
    log("Software update loaded Appcast");
}

std::optional<Platform::AppcastItem> VDUpdaterController::bestValidUpdate(const Platform::Appcast &appcast)
{
    // The optional always holds an item; when nothing qualifies, that item is the empty one.
    return filter_.bestItem(appcast);
}

void VDUpdaterController::didFindValidUpdate(const Platform::AppcastItem &)
{
    log("Software update found!");
}

void VDUpdaterController::answerUserCheck(bool upToDate, const std::string &reason)
{
    if (environment_.showUserCheckAnswer)
        environment_.showUserCheckAnswer(upToDate, reason);
}

bool VDUpdaterController::isNewestVersionReason(const Platform::Error &error) const
{
    // Being newer than the feed counts as up to date as well. An error without a reason does not.
    const auto reason = U::noUpdateReason(error);
    return reason && (*reason == U::OnLatestVersion || *reason == U::OnNewerThanLatestVersion);
}

void VDUpdaterController::didNotFindUpdate(const Platform::Error &error)
{
    if (inLaunchChain()) {
        if (isNewestVersionReason(error)) {
            log("Software update not found (already on latest version) [1 of 2]");
        } else {
            log(fmt::format("Software update not found (reason {})", U::noUpdateReason(error).value_or(0)));
            // The lock ends with this block, before finishLaunchCheck runs the stored callback. A
            // callback that calls goOnline takes the same mutex in logUpdaterError.
            std::lock_guard lock(errorMutex_);
            updaterError_ = error;
        }
        finishLaunchCheck();
        return;
    }
    log("Software update not found");
    // Answered before reset, which clears the flag.
    if (userInitiatedUpdate_) {
        if (isNewestVersionReason(error))
            answerUserCheck(true, {});
        else
            answerUserCheck(false, error.localizedDescription());
    }
    reset();
}

void VDUpdaterController::didDismissUpdate(const Platform::AppcastItem &)
{
    log("Software update put off by the user");
    // Putting the update off during launch lets the launch go on; afterwards it starts a new round
    // on the daily interval.
    if (inLaunchChain())
        finishLaunchCheck();
    else
        reset();
}

void VDUpdaterController::failedToDownloadUpdate(const Platform::AppcastItem &, const Platform::Error &error)
{
    log("Software update failedtoDownloadUpdate " + error.localizedDescription(), true);
}

void VDUpdaterController::userDidCancelDownload()
{
    log("Software update canceled by user", true);
    if (environment_.terminate)
        environment_.terminate();
}

void VDUpdaterController::didAbortWithError(const Platform::Error &error)
{
    if (inLaunchChain()) {
        // The framework may report "no update" here after didNotFindUpdate has done so, hence the
        // "2 of 2". This is not stored as an error, so goOnline has nothing to report.
        if (isNewestVersionReason(error)) {
            log("Software update not found (already on latest version) [2 of 2]");
        } else {
            log("Software update error " + error.localizedDescription(), true);
            std::lock_guard lock(errorMutex_);
            updaterError_ = error;
        }
        finishLaunchCheck();
        return;
    }
    if (isNewestVersionReason(error)) {
        log("Software update not found (already on latest version)");
        // If didNotFindUpdate has already answered, its reset has cleared the flag and the user
        // does not get the same answer twice.
        if (std::exchange(userInitiatedUpdate_, false))
            answerUserCheck(true, {});
        return;
    }
    log("Software update error " + error.localizedDescription(), true);
    if (userInitiatedUpdate_ && error.domain == U::domain && error.code == U::AppcastError)
        answerUserCheck(false, "The update information could not be read: " + error.localizedDescription());
    {
        // Kept in a block of its own because logUpdaterError locks the same mutex right after.
        std::lock_guard lock(errorMutex_);
        updaterError_ = error;
    }
    logUpdaterError(std::nullopt);
    reset();
    // An unreadable feed is reported but not counted as a failed update, and the error window
    // stays away. A user who asked has been answered above.
    if (error.domain == U::domain && error.code == U::AppcastError)
        return;
    const std::int32_t failures = ++failureCounter;
    // The first two failures of the process show the error itself; the third and all later ones
    // show the critical alert.
    if (failures < 3) {
        if (environment_.showError)
            environment_.showError(error);
        return;
    }
    if (environment_.showCritical)
        environment_.showCritical(
            localized("Software update has failed too many times."),
            localized("Please delete this app and download the latest build from Orvelle."),
            Platform::localizedString("OrvelleNet", "VDAlerts"),
            Platform::localizedString("Quit", "VDAlerts"), [this](std::int64_t answer) {
                // The first button opens the support page and leaves the application running; any
                // other answer quits.
                if (answer == 1000) {
                    if (environment_.openURL)
                        environment_.openURL(VDEndpoints::current()->supportPage);
                } else if (environment_.terminate) {
                    environment_.terminate();
                }
            });
}

void VDUpdaterController::willRelaunchApplication()
{
    log("Software update updaterWillRelaunchApplication");
    // Kept in the defaults because a member would be lost with this process.
    updaterDefaults().setBool(true, VDUpdateRelaunchingMarker);
}

// Error reports

std::optional<Platform::Error> VDUpdaterController::updaterError() const
{
    // Returns a copy made under the lock, so the caller can use it while another thread stores a
    // new error.
    std::lock_guard lock(errorMutex_);
    return updaterError_;
}

std::optional<std::string> VDUpdaterController::reduceDescription() const
{
    const auto error = updaterError();
    if (!error)
        return std::nullopt;
    return VDUpdateErrorReport::reduceDescription(*error, updaterDefaults().boolForKey("BetaParticipation"));
}

std::optional<std::string> VDUpdaterController::retrieveUpdaterLogs() const
{
    return VDUpdateErrorReport::logText(Platform::Updater::log().recent(300, 20));
}

void VDUpdaterController::logUpdaterError(const std::optional<std::string> &context)
{
    std::optional<Platform::Error> error;
    {
        // Taken at once, so a report is sent once however soon the next one is asked for.
        std::lock_guard lock(errorMutex_);
        error = std::exchange(updaterError_, std::nullopt);
    }
    // The error has already been taken out, so with the local test server set it is dropped and
    // not kept for later.
    if (!error || updaterDefaults().boolForKey(VDDebugLocalTestServer))
        return;
    const std::string description =
        VDUpdateErrorReport::description(*error, updaterDefaults().boolForKey("BetaParticipation"));
    const auto preferences = VDUpdateErrorReport::preferencesText(
        updaterDefaults().dictionaryRepresentation(), Platform::Updater::defaultsKeyPrefix);
    // Carries copies of all it needs and no pointer to the controller, so it can still run after
    // the controller is gone. A missing context becomes "Background".
    auto send = [context = context.value_or("Background"), description, preferences,
                 sendXMLRPC = environment_.sendXMLRPC] {
        // Read when the task runs, so lines logged between the request and the sending can still
        // be included.
        const auto logs = VDUpdateErrorReport::logText(Platform::Updater::log().recent(300, 20));
        if (sendXMLRPC)
            sendXMLRPC(VDUpdateErrorReport::request(context, description, preferences, logs));
    };
    // Without a background runner the report is sent on the calling thread before this returns.
    if (environment_.runInBackground)
        environment_.runInBackground(std::move(send));
    else
        send();
}
