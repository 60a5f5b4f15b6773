/*
 * Turns requests about a game into jobs on a serial queue and turns each job's result into a new
 * game status, an alert or a call to the library manager. Entry points queue an operation that
 * carries the game and a weak link back to this manager; handlerForSelector maps the names of four
 * completions to the methods that receive their results. Reinstalls span several jobs, so what
 * should follow a removal is kept as marks on the game record, which removeFilesComplete reads and
 * clears. The order in which jobs are added therefore matters. Observers, handlers and alert
 * answers also hold the manager weakly and do nothing once it is gone.
 */
#include "Client/Install/VDInstallManager.hpp"

#include "Client/Foundation/NSNotificationCenterEx.hpp"
#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallFromDMGOperation.hpp"
#include "Client/Install/VDMoveToTrashOperation.hpp"
#include "Client/Install/VDRemoveDMGOperation.hpp"
#include "Client/Install/VDRemoveFilesOperation.hpp"
#include "Client/Install/VDSelfInstallerOperation.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/NoPackageInstaller.hpp"

#include <fmt/format.h>

namespace {

// Holds the library manager in a slot that setSharedGameManager can replace. It starts with a
// plain VDInstallGameManager, whose members do nothing or give fixed answers, so the pointer is
// usable before the real library manager is set.
std::shared_ptr<VDInstallGameManager> &sharedGameManager()
{
    static std::shared_ptr<VDInstallGameManager> manager = std::make_shared<VDInstallGameManager>();
    return manager;
}

// Builds the two paragraphs of the failure alert, the first saying what went wrong and the second
// what to do. The codes are those of the disk image install; 0 is handled by the caller and never
// gets here.
std::string failureMessage(std::int64_t code)
{
    const char *finish = "Please locate the game in the My Games list and click \u201cFinish Install\u201d to try again. ";
    const std::string restart = std::string(finish) +
                                "If the problem persists quit Orvelle and restart this computer before trying again.";
    const std::string permissions = std::string(finish) +
                                    "If the problem persists, it could mean that your user account doesn\u2019t have the "
                                    "correct permissions to write new files. Try using the Preferences to change the "
                                    "Orvelle folder location.";
    // Both paragraphs are formatted with the code, but only one of them contains the placeholder,
    // and fmt ignores an argument that is not used. With 203 the first paragraph ends in "(error
    // 203)." and the second comes out unchanged. A literal brace added to one of these texts would
    // have to be doubled, because the whole text is read as a format string.
    const auto text = [&](const std::string &first, const std::string &second) {
        return fmt::format(fmt::runtime(first), code) + "\n\n" + fmt::format(fmt::runtime(second), code);
    };
    switch (code) {
    case 200:
        return text("The downloaded .dmg file for this game could not be opened (error {}).", restart);
    case 201:
        return text("The install folder could not be created on this computer\u2019s disk (error {}).",
                    std::string(finish) +
                        "If the problem persists, it could mean that your user account doesn\u2019t have the correct "
                        "permissions to create new folders. Try using the Preferences to change the Orvelle folder "
                        "location.");
    case 202:
        return text("The downloaded .dmg was opened but its contents could not be found (error {}).", restart);
    case 203:
        return text("This computer\u2019s disk is running low on free space (error {}).",
                    "Please use the file manager or the \u201cClean Up Downloads\u2026\u201d tool in the Preferences to "
                    "reclaim space on this computer\u2019s disk. After reclaiming disk space, locate the game in the My "
                    "Games list and click \u201cFinish Install\u201d to try again.");
    case 204:
        return text("One or more game files could not be copied from the downloaded .dmg file to this computer\u2019s "
                    "disk (error {}).",
                    permissions);
    case 205:
        return text("No files were copied from the downloaded .dmg file to this computer\u2019s disk (error {}).",
                    permissions);
    case 206:
        return text("The software was installed but the game application could not be found (error {}).",
                    "Please remove the game from the My Games list and download it again. If the problem persists "
                    "contact Customer Support.");
    // Takes 207 and every code without a case of its own. Here the number appears in the second
    // paragraph instead of the first.
    default:
        return text("Please remove the game from the My Games list and download it again.",
                    "If the problem persists, quit Orvelle and restart this computer before trying again (error {}).");
    }
}

} // namespace

std::shared_ptr<VDInstallManager> VDInstallManager::sharedManager()
{
    // Built once, on the first call, with whatever library manager the slot holds at that moment.
    // A later change of the slot does not reach it by itself, which is why setSharedGameManager
    // also updates the member.
    static std::shared_ptr<VDInstallManager> manager =
        create(sharedGameManager(), Platform::DiskImage::shared(), std::make_shared<Platform::NoPackageInstaller>());
    return manager;
}

void VDInstallManager::setSharedGameManager(std::shared_ptr<VDInstallGameManager> gameManager)
{
    // The slot is filled before sharedManager() is called. If that call is the one that creates
    // the manager, it is then built with the new library manager from the start; if the manager
    // already exists, the comparison finds the old pointer and replaces it.
    sharedGameManager() = std::move(gameManager);
    if (sharedManager()->gameManager_ != sharedGameManager())
        sharedManager()->gameManager_ = sharedGameManager();
}

std::shared_ptr<VDInstallManager> VDInstallManager::create(std::shared_ptr<VDInstallGameManager> gameManager,
                                                           Platform::DiskImage &diskImage,
                                                           std::shared_ptr<Platform::PackageOpener> packageOpener)
{
    // The constructor is private, so std::make_shared cannot be used here. start() is a separate
    // step because it calls shared_from_this(), which works only once a shared_ptr owns the
    // object.
    std::shared_ptr<VDInstallManager> manager(
        new VDInstallManager(std::move(gameManager), diskImage, std::move(packageOpener)));
    manager->start();
    return manager;
}

// A null library manager is replaced by the default one, so the methods can call gameManager_
// without testing it.
VDInstallManager::VDInstallManager(std::shared_ptr<VDInstallGameManager> gameManager, Platform::DiskImage &diskImage,
                                   std::shared_ptr<Platform::PackageOpener> packageOpener)
    : gameManager_(gameManager ? std::move(gameManager) : std::make_shared<VDInstallGameManager>()),
      diskImage_(diskImage), packageOpener_(std::move(packageOpener))
{
    // One job at a time, in the order added. The reinstall flows rely on this: the removal has to
    // end before the install that was queued behind it begins.
    queue_.setMaxConcurrentOperationCount(1);
}

void VDInstallManager::start()
{
    std::weak_ptr<VDInstallManager> weakSelf = shared_from_this();
    // Every change of the operation count is told on the main thread.
    queue_.setOperationCountChangedHandler([weakSelf](std::size_t) {
        // The manager may be destroyed between the count change and the moment this block runs on
        // the main thread, so the weak pointer is locked inside the block and not before it.
        Platform::MainQueue::async([weakSelf] {
            if (const auto self = weakSelf.lock())
                NSNotificationCenterEx::postNotificationOnMainThreadName(Platform::NotificationCenter::defaultCenter(),
                                                                         VDInstallQueue, self.get());
        });
    });
    auto &workspace = Platform::Workspace::shared();
    launchObserver_ = workspace.addLaunchObserver([weakSelf](const Platform::RunningApplication &application) {
        if (const auto self = weakSelf.lock())
            self->appLaunched(application);
    });
    terminationObserver_ = workspace.addTerminationObserver([weakSelf](const Platform::RunningApplication &application) {
        if (const auto self = weakSelf.lock())
            self->appTerminated(application);
    });
    auto &centre = Platform::NotificationCenter::defaultCenter();
    willTerminateObserver_ =
        Platform::ScopedObserver(centre, centre.addObserver(VDApplicationWillTerminateNotification,
                                                            [weakSelf](const Platform::Notification &) {
                                                                if (const auto self = weakSelf.lock())
                                                                    self->applicationWillTerminate();
                                                            }));
}

// The count handler is removed before the jobs are cancelled, so changes of the count that follow
// from cancelling are not announced for a manager that is going away.
VDInstallManager::~VDInstallManager()
{
    VDLog(VDLogLevelInfo, "dealloc'd VDInstallManager");
    Platform::Workspace::shared().removeObserver(launchObserver_);
    Platform::Workspace::shared().removeObserver(terminationObserver_);
    queue_.setOperationCountChangedHandler(nullptr);
    queue_.cancelAllOperations();
}

// Looks only at disk image installs; a queued removal or self-installer job for the game does not
// count. Games are matched by object identity, so a second record with the same product ID is a
// different game here.
bool VDInstallManager::hasQueuedGame(const Game &game) const
{
    for (const auto &operation : queue_.operations())
        if (const auto install = std::dynamic_pointer_cast<VDInstallFromDMGOperation>(operation))
            if (install->game() == game)
                return true;
    return false;
}

// Cancels the first listed job of any kind that belongs to the game and stops there. Where several
// are queued, such as the two removals of a cloud reinstall, one call cancels one of them.
void VDInstallManager::removeGame(const Game &game)
{
    for (const auto &operation : queue_.operations())
        if (const auto job = std::dynamic_pointer_cast<VDOperation>(operation); job && job->game() == game) {
            job->cancel();
            return;
        }
}

bool VDInstallManager::isInstallInProgress() const { return queue_.operationCount() != 0; }

void VDInstallManager::installFromDMGForGame(const Game &game)
{
    // For a game that is or came from a self-installer nothing is copied from the image: the
    // record is set to finished and the library manager is told at once, without a job on the
    // queue. removeFilesComplete has a matching branch for such games.
    if (game->isSelfInstaller() || game->isSelfInstalledGame()) {
        game->revertSelfInstallerAppType();
        game->setStatus("VDStatusInstallFinish");
        gameManager_->installComplete(game);
        return;
    }
    queue_.addOperation(std::make_shared<VDInstallFromDMGOperation>(game, weak_from_this(), diskImage_));
    game->setStatus("VDStatusInstallBegin");
}

void VDInstallManager::installFromSelfInstallerForGame(const Game &game)
{
    // The lock makes the search and the addition one step, so two calls at once cannot both find
    // the queue free and add the job twice. A listed job of any kind for this game makes the
    // request end silently.
    std::lock_guard lock(selfInstallerLock_);
    for (const auto &operation : queue_.operations())
        if (const auto job = std::dynamic_pointer_cast<VDOperation>(operation); job && job->game() == game)
            return;
    queue_.addOperation(std::make_shared<VDSelfInstallerOperation>(game, weak_from_this()));
}

void VDInstallManager::removeDMGForGame(const Game &game)
{
    queue_.addOperation(std::make_shared<VDRemoveDMGOperation>(game, weak_from_this()));
}

void VDInstallManager::removeFilesForGame(const Game &game)
{
    queue_.addOperation(std::make_shared<VDRemoveFilesOperation>(game, weak_from_this(), gameManager_));
}

void VDInstallManager::moveFilesToTrashForGame(const Game &game)
{
    queue_.addOperation(std::make_shared<VDMoveToTrashOperation>(game, weak_from_this()));
}

void VDInstallManager::reinstallFromCloudForGame(const Game &game)
{
    reinstallFromCloudForGame(game, "Are you sure?",
                              "The game will be deleted from this computer\u2019s disk and reinstalled.");
}

void VDInstallManager::updateFromCloudForGame(const Game &game)
{
    reinstallFromCloudForGame(game, "Download and install the new game version?",
                              "The old version will be deleted from this computer\u2019s disk.");
}

// Goes straight to the work, without the checks or the confirmation of the other reinstall calls.
void VDInstallManager::reinstallFromCloudSilentlyForGame(const Game &game) { _reinstallFromCloudForGame(game); }

void VDInstallManager::reinstallFromCloudForGame(const Game &game, const std::string &title, const std::string &message)
{
    reinstallChecks(game, false, title, message);
}

// Queues only the removals. The mark set here makes removeFilesComplete ask the library manager to
// install the game again, so it must be set before the removal is queued. The file removal goes
// last because its completion is what starts the new install; by then the job for the old disk
// image has had its turn.
void VDInstallManager::_reinstallFromCloudForGame(const Game &game)
{
    game->setNeedsReinstallFromCloud(true);
    game->setProgressFraction(0);
    removeDMGForGame(game);
    removeFilesForGame(game);
}

void VDInstallManager::reinstallFromDMGForGame(const Game &game)
{
    reinstallChecks(game, true, "Are you sure?",
                    "The game will be deleted from this computer\u2019s disk and reinstalled.");
}

// The checks run from cheapest refusal to the question itself, and each one that fails ends the
// request. Games that are not ready, and local ones, are dropped without a message; the title and
// message are used only if the confirmation is reached.
void VDInstallManager::reinstallChecks(const Game &game, bool fromDMG, const std::string &title,
                                       const std::string &message)
{
    if (!game->isReady() || game->isLocalGame())
        return;
    const auto name = game->title();
    if (gameManager_->isGameRunning(game, fmt::format("\u201c{}\u201d is running.", name),
                                    fmt::format("{} appears to be running on this computer. You must quit that app before "
                                                "you can Reinstall or Update its software.",
                                                name)))
        return;
    auto &alerts = VDInstallAlertSink::current();
    // Applies to full games only: a ready demo passes isReady() but not isGameReady(), so it needs
    // no purchase.
    if (game->isGameReady() && !gameManager_->isAccountPurchase(game)) {
        alerts.show({fmt::format("\u201c{}\u201d can\u2019t be updated or reinstalled at this time.", name),
                     "Make sure you\u2019re Signed In to Orvelle with the account that was used to purchase the game. "
                     "If the problem persists, please contact Customer Support.",
                     {}, VDInstallAlert::Informational, nullptr});
        return;
    }
    std::weak_ptr<VDInstallManager> weakSelf = weak_from_this();
    if (fromDMG && game->isTaggedWith("purchase") && !gameManager_->isLoggedIn()) {
        // After signing in, the request starts again from the first check, since the game may have
        // been started or removed in the meantime.
        gameManager_->XAPIRequestLoginFromManager(game, [weakSelf](const Game &again) {
            if (const auto self = weakSelf.lock())
                self->reinstallFromDMGForGame(again);
        });
        return;
    }
    // Its OK deletes the game's files before the new copy comes.
    alerts.show({title, message, {"OK", "Cancel"},
                 fromDMG ? VDInstallAlert::Warning : VDInstallAlert::Informational, game, 0},
                [weakSelf, game, fromDMG](int answer) {
                    // 1000 stands for the first button, OK, as 1001 stands for the second in
                    // installFromDMGComplete. Any other answer leaves the game as it was.
                    const auto self = weakSelf.lock();
                    if (!self || answer != 1000)
                        return;
                    if (fromDMG)
                        self->confirmedReinstallFromDMG(game);
                    else
                        self->_reinstallFromCloudForGame(game);
                });
}

// The status and the mark are set before the removal is queued, because removeFilesComplete reads
// both: together they make it keep the begun status instead of resetting it. The install is queued
// directly behind the removal and does not wait for the completion to request it.
void VDInstallManager::confirmedReinstallFromDMG(const Game &game)
{
    game->setStatus("VDStatusInstallBegin");
    game->setNeedsReinstallFromDMG(true);
    game->setProgressFraction(0);
    removeFilesForGame(game);
    installFromDMGForGame(game);
    game->setProgressBarVisible(true);
}

// Binds a completion method to a weak reference, so a result that arrives after the manager is
// gone is dropped. An unknown name gives an empty handler, so a new completion has to be added
// here as well.
VDOperationDelegate::Handler VDInstallManager::handlerForSelector(const std::string &selector)
{
    std::weak_ptr<VDInstallManager> weakSelf = weak_from_this();
    auto member = [weakSelf](void (VDInstallManager::*method)(const VDOperationResult &)) -> Handler {
        return [weakSelf, method](const VDOperationResult &result) {
            if (const auto self = weakSelf.lock())
                ((*self).*method)(result);
        };
    };
    if (selector == "installFromDMGComplete:")
        return member(&VDInstallManager::installFromDMGComplete);
    if (selector == "removeDMGComplete:")
        return member(&VDInstallManager::removeDMGComplete);
    if (selector == "removeFilesComplete:")
        return member(&VDInstallManager::removeFilesComplete);
    if (selector == "moveToTrashComplete:")
        return member(&VDInstallManager::moveToTrashComplete);
    return {};
}

void VDInstallManager::installFromDMGComplete(const VDOperationResult &result)
{
    const auto &game = result.game;
    // A result without a code is treated as 207, so it can never pass for a success.
    const auto code = result.integerAt(1).value_or(207);
    if (code == 0) {
        // An installed update becomes the current version, and the emptied updateVersionInt says
        // that no update is left. Each value is copied before it is cleared. When no update was
        // pending the recorded version stays untouched.
        if (!game->updateVersionInt().empty()) {
            game->setVersionInt(game->updateVersionInt());
            game->setUpdateVersionInt({});
            game->setVersionString(game->updateVersionString());
            game->setUpdateVersionString({});
        }
        game->setStatus("VDStatusInstallFinish");
        gameManager_->installComplete(game);
        return;
    }
    // Codes 200 to 205 return the game to the downloaded state, which fits their advice to try
    // again or free some space first. For example, 203 gives VDStatusDownloadFinish, while 206 and
    // 207 give VDStatusInstallFail.
    game->setStatus(code >= 200 && code <= 205 ? "VDStatusDownloadFinish" : "VDStatusInstallFail");
    VDInstallAlert alert{fmt::format("Failed to install \u201c{}\u201d.", game->title()), failureMessage(code), {},
                         VDInstallAlert::Warning, nullptr};
    auto &alerts = VDInstallAlertSink::current();
    if (const auto error = result.errorAt(2)) {
        alert.buttons = {"OK", "Error Details"};
        // The error is captured by value because the answer may come after the result object has
        // gone.
        alerts.show(alert, [error](int answer) {
            if (answer == 1001)
                VDInstallAlertSink::current().showWithError(*error);
        });
    } else {
        alerts.show(alert);
    }
}

// An error is shown but does not stop the flow: the library manager is told that the removal ended
// either way.
void VDInstallManager::removeDMGComplete(const VDOperationResult &result)
{
    if (result.count() == 2)
        if (const auto error = result.errorAt(1))
            VDInstallAlertSink::current().showWithError(*error);
    gameManager_->removeDMGComplete(result.game);
}

void VDInstallManager::removeFilesComplete(const VDOperationResult &result)
{
    const auto &game = result.game;
    // Both marks are read and then cleared before anything can return, so a failed removal does
    // not leave a mark that would make a later, ordinary removal reinstall the game.
    const bool fromCloud = game->needsReinstallFromCloud();
    const bool fromDMG = game->needsReinstallFromDMG();
    game->setNeedsReinstallFromCloud(false);
    game->setNeedsReinstallFromDMG(false);
    if (result.count() == 2) {
        if (const auto error = result.errorAt(1)) {
            VDInstallAlertSink::current().showWithError(*error);
            return;
        }
    }
    // In a confirmed reinstall from the image the game already shows VDStatusInstallBegin for the
    // install waiting in the queue, and that status is kept. In the other cases the game goes back
    // to VDStatusPrimordial.
    if (!(fromDMG && game->isInstallBegin()))
        game->setStatus("VDStatusPrimordial");
    // With this emptied, a following installFromDMGComplete keeps the recorded version, as the old
    // image brings no update.
    game->setUpdateVersionInt({});
    if (fromCloud) {
        gameManager_->installGame(game);
    } else if (fromDMG) {
        // Other games need nothing here, as their install job is already queued. A self-installer
        // game has no such job, so its flow is finished at this point.
        if (game->isSelfInstaller() || game->isSelfInstalledGame()) {
            game->revertSelfInstallerAppType();
            game->setStatus("VDStatusInstallFinish");
            gameManager_->installComplete(game);
        }
    } else {
        gameManager_->removeFilesComplete(game);
    }
}

// A move to the Trash ends like a deletion, with the same marks, status and reporting.
void VDInstallManager::moveToTrashComplete(const VDOperationResult &result) { removeFilesComplete(result); }

void VDInstallManager::applicationWillTerminate()
{
    for (const auto &game : gameManager_->gamesWithMountPoint()) {
        const auto mountPoint = game->mountPoint();
        if (mountPoint.empty())
            continue;
        unmountDMG(diskImage_, mountPoint, false, false);
        // The mount point is forgotten whatever the detach returned, so the record does not keep a
        // path from this run.
        game->setMountPoint({});
    }
}
