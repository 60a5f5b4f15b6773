/*
 * Puts one game at a time into an operation queue and turns the operations' reports into library
 * calls, alerts, notifications and one overall progress figure. The queue starts suspended and
 * begins to work when activateQueue finds enough free space, usually after the user answers the
 * resume panel. Each queued game gets a VDDownloadOperation that holds a weak reference back to
 * the manager and reports through the delegate methods near the end. The per-game and whole-queue
 * actions find their targets by walking the queue, so no second list has to be kept in step. The
 * overall progress has its own mutex.
 */
#include "Client/Downloads/VDDownloadManager.hpp"

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadProgressText.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <thread>

namespace Downloads {

namespace {
// Guards the pointer below and nothing inside the manager it points to.
std::mutex sharedManagerMutex;
std::shared_ptr<VDDownloadManager> sharedDownloadManager;
} // namespace

std::shared_ptr<VDDownloadManager> VDDownloadManager::sharedManager()
{
    // The pointer is copied under the lock, so the caller owns a reference and a later
    // setSharedManager cannot destroy the manager while it is in use.
    std::lock_guard lock(sharedManagerMutex);
    return sharedDownloadManager;
}

void VDDownloadManager::setSharedManager(std::shared_ptr<VDDownloadManager> manager)
{
    std::lock_guard lock(sharedManagerMutex);
    sharedDownloadManager = std::move(manager);
}

std::shared_ptr<VDDownloadManager> VDDownloadManager::create(DownloadManagerContext context)
{
    std::shared_ptr<VDDownloadManager> manager(new VDDownloadManager(std::move(context)));
    std::weak_ptr<VDDownloadManager> self = manager;
    // These callbacks go in before any game is queued because each operation takes its own copy of
    // context_.operations; an operation made earlier would lack them. They hold the manager
    // weakly, since a strong reference stored in its own context would keep it alive for good.
    // Once the manager is gone they answer false and an empty list.
    manager->context_.operations.environment.isRunningOnBatteryPower = [self] {
        auto target = self.lock();
        return target && target->isRunningOnBatteryPower();
    };
    manager->context_.operations.environment.heldChunkFolders = [self] {
        auto target = self.lock();
        return target ? target->heldChunkFolders() : std::vector<std::string>();
    };
    // The handler passes the count on to the main queue, where the manager's other work is done.
    // The manager may be gone by the time the job runs, hence the second lock of the weak pointer.
    manager->queue_->setOperationCountChangedHandler([self](std::size_t count) {
        Platform::MainQueue::async([self, count] {
            auto target = self.lock();
            if (!target)
                return;
            // An empty queue ends the current batch, so the next download starts its overall
            // progress from zero instead of adding to finished ones.
            if (count == 0)
                target->doUpdateGlobalProgress();
            target->doPostNotificationDownloadQueue();
        });
    });
    return manager;
}

VDDownloadManager::VDDownloadManager(DownloadManagerContext context)
    : context_(std::move(context)), queue_(std::make_shared<Platform::OperationQueue>("download queue"))
{
    queue_->setMaxConcurrentOperationCount(maxConcurrentDownloads);
    // Operations can be added from now on, but none starts until activateQueue lifts the
    // suspension.
    queue_->setSuspended(true);
}

VDDownloadManager::~VDDownloadManager()
{
    VDLog(VDLogLevelInfo, "dealloc'd VDDownloadManager");
    // The handler goes first, so the cancellations below put no further jobs on the main queue for
    // a manager that is being destroyed.
    queue_->setOperationCountChangedHandler({});
    queue_->cancelAllOperations();
    // Running operations wait for the main thread; let them go away off it.
    std::thread([queue = std::move(queue_)]() mutable {
        Platform::useAlternateSignalStack();
        queue.reset();
    }).detach();
}

std::vector<std::shared_ptr<VDDownloadOperation>> VDDownloadManager::downloadOperations() const
{
    // The result is a snapshot with shared ownership: callers may pause, close or kill while
    // looping, even if an operation leaves the queue meanwhile. Operations of another type are
    // left out.
    std::vector<std::shared_ptr<VDDownloadOperation>> out;
    for (auto &operation : queue_->operations())
        if (auto download = std::dynamic_pointer_cast<VDDownloadOperation>(operation))
            out.push_back(download);
    return out;
}

std::vector<std::string> VDDownloadManager::heldChunkFolders() const
{
    std::vector<std::string> folders;
    // Before the handshake has produced a download file and its name, there is no folder path to
    // build, so such an operation adds nothing.
    for (auto &operation : downloadOperations())
        if (auto file = operation->downloadFile();
            file && !file->fileName().empty() && !operation->isComplete())
            folders.push_back(ChunkStore::chunkFolder(file->savePath(), file->fileName()).string());
    return folders;
}

std::shared_ptr<VDDownloadOperation>
VDDownloadManager::operationFor(const std::shared_ptr<DownloadableGame> &game) const
{
    // An operation killed during its handshake has released its game. The null test keeps it from
    // matching a null argument.
    for (auto &operation : downloadOperations())
        if (operation->game() && operation->game() == game)
            return operation;
    return nullptr;
}

// Queueing --------------------------------------------------------------------------------

void VDDownloadManager::queueGame(const std::shared_ptr<DownloadableGame> &game)
{
    // The game is queued first and the question asked afterwards, so it already waits in the queue
    // if the user chooses to resume later.
    queueGame(game, VDStatusDownloadInitialized, true);
    if (queue_->isSuspended())
        resumeAllDownloads("Resume all downloads?",
                           "To begin a new download, you will need to resume all prior downloads.", "Later");
}

void VDDownloadManager::queueResumeGame(const std::shared_ptr<DownloadableGame> &game)
{
    // With false, a game that is already queued is passed over silently. Unlike queueGame, this
    // path does not ask about a suspended queue.
    queueGame(game, VDStatusDownloadInitialized, false);
}

void VDDownloadManager::queueGame(const std::shared_ptr<DownloadableGame> &game, const std::string &status,
                                  bool showAlreadyQueuedAlert)
{
    if (context_.updateLongUserAgent)
        context_.updateLongUserAgent();
    // Demos need no account. Any other game is handed to the library for a login and is not queued
    // by this call.
    if (!game->isTaggedWithDemo() && !context_.operations.details->isLoggedIn()) {
        context_.library->requestLoginToQueue(game);
        return;
    }
    // One operation per game: a second one is never added while the first is still in the queue.
    if (!hasQueuedGame(game)) {
        auto operation = std::make_shared<VDDownloadOperation>(game, weak_from_this(), context_.operations);
        queue_->addOperation(operation);
        VDLog(VDLogLevelInfo, "Download Queued [{}]", VDOutside(game->title()));
        // The operation may start on a queue thread at once, but it sends its handshake to the
        // main queue. When this method runs on the main thread, the initial status set here
        // therefore comes before the handshake status and cannot overwrite it.
        game->removeStatus();
        game->setStatus(status);
    } else if (showAlreadyQueuedAlert) {
        DownloadAlert alert{fmt::format("“{}” is currently downloading.", game->title()),
                            "Do you want to view it?",
                            {"Show Me", "Cancel"},
                            {},
                            AlertStyle::Informational,
                            game,
                            true};
        context_.operations.alerts->show(alert);
    }
}

bool VDDownloadManager::hasQueuedGame(const std::shared_ptr<DownloadableGame> &game) const
{
    return operationFor(game) != nullptr;
}

void VDDownloadManager::activateQueue()
{
    auto free = context_.homeFreeBytes ? context_.homeFreeBytes() : std::nullopt;
    // Free space that cannot be learnt sets no limit: no false low-disk alert.
    if (!free)
        VDLog(VDLogLevelWarning, "Free space of the home volume unknown; downloads go on");
    // The comparison is strict: exactly 512 MiB (536,870,912 bytes) free is not enough. In that
    // case the alert below is shown and a suspended queue stays suspended.
    if (!free || *free > minimumFreeBytes) {
        // Read before the change, so that activating a queue that already runs posts no
        // notification.
        const bool wasSuspended = queue_->isSuspended();
        queue_->setSuspended(false);
        // What follows whether the queue runs (the library's Status order) looks again.
        if (wasSuspended)
            doPostNotificationDownloadQueue();
        return;
    }
    std::string volume = context_.homeVolumeName ? context_.homeVolumeName() : std::string();
    context_.operations.alerts->show(
        {"This computer’s disk is low on space.",
         fmt::format(
             "Automatic downloads have been suspended. Please use the file manager or this app’s Preferences to "
             "reclaim space on “{}”.\n\nWhen you’re done, you may Resume your downloads in My Games.",
             volume),
         {},
         {},
         AlertStyle::Critical,
         nullptr});
}

void VDDownloadManager::showResumePanel()
{
    resumeAllDownloads(
        "Resume all downloads?",
        "You have one or more prior downloads in progress that you can resume now, or later at your "
        "choosing.",
        "Maybe Later");
}

void VDDownloadManager::resumeAllDownloads(const std::string &title, const std::string &message,
                                           const std::string &cancelTitle)
{
    // Several callers can ask for the panel, for example two games queued in a row while the queue
    // is suspended. One panel answers for all of them.
    if (resumePanelVisible_)
        return;
    resumePanelVisible_ = true;
    std::weak_ptr<VDDownloadManager> self = weak_from_this();
    context_.operations.alerts->show(
        {title, message, {"Resume", cancelTitle}, {}, AlertStyle::Informational, nullptr},
        [self](int answer) {
            auto manager = self.lock();
            if (!manager)
                return;
            // Any other answer leaves the queue as it is.
            if (answer == 1000)
                manager->activateQueue();
            // Cleared after either answer, or the panel could not be shown again. It comes after
            // activateQueue, so a request made during that call opens no second panel.
            manager->resumePanelVisible_ = false;
        });
}

// Per game --------------------------------------------------------------------------------

void VDDownloadManager::pauseDownloadForGame(const std::shared_ptr<DownloadableGame> &game)
{
    for (auto &operation : downloadOperations())
        if (operation->game() == game)
            operation->pauseDownloadFile();
}

void VDDownloadManager::resumeDownloadForGame(const std::shared_ptr<DownloadableGame> &game)
{
    // A refused preflight has already shown its alert, and the download simply stays paused. The
    // reminder option is off because the user asked for this resume directly.
    if (auto operation = operationFor(game))
        if (preflightDownloadOperation(*operation, false))
            operation->resumeDownloadFile();
}

void VDDownloadManager::killDownloadForGame(const std::shared_ptr<DownloadableGame> &game)
{
    auto operation = operationFor(game);
    if (!operation)
        return;
    bool demo = game->isTaggedWithDemo();
    // The download may end while the question is open. The weak pointer and the isFinished test
    // make a late "yes" do nothing in that case.
    std::weak_ptr<VDDownloadOperation> weak = operation;
    context_.operations.alerts->show(
        {"Are you sure?",
         demo ? "This will terminate the download and remove the demo from the My Games list."
              : "This will terminate the download.",
         {demo ? "Remove" : "OK", "Cancel"},
         "RemindKillDownload",
         AlertStyle::Warning,
         game},
        [weak](int answer) {
            auto target = weak.lock();
            if (answer == 1000 && target && !target->isFinished())
                target->killDownloadFile();
        });
}

void VDDownloadManager::removeGame(const std::shared_ptr<DownloadableGame> &game)
{
    if (auto operation = operationFor(game)) {
        // Removal asks no question. Both calls are needed: with a download file present,
        // killDownloadFile only tells the file, and cancel then marks the operation itself, so
        // that main returns at once if it has not started.
        operation->killDownloadFile();
        operation->cancel();
    }
}

void VDDownloadManager::retryDownloadForGame(const std::shared_ptr<DownloadableGame> &game)
{
    // Guards against a stale request: a game that has since been queued again or removed no longer
    // has the failed status.
    if (game->status() == VDStatusDownloadFail)
        queueGame(game);
}

void VDDownloadManager::handleDownloadFailForGame(const std::shared_ptr<DownloadableGame> &game,
                                                  const std::string &title, const std::string &message)
{
    if (game->status() != VDStatusDownloadFail)
        return;
    std::weak_ptr<VDDownloadManager> self = weak_from_this();
    context_.operations.alerts->show(
        {title, message, {"Retry", "Close", "Cancel Download"}, {}, AlertStyle::Warning, game},
        [self, game](int answer) {
            auto manager = self.lock();
            if (!manager)
                return;
            // The status may have been emptied while the alert was open. It is put back because
            // retryDownloadForGame acts on failed games only.
            if (game->status().empty())
                game->setStatus(VDStatusDownloadFail);
            // 1000 retries and 1002 takes the game out of the library. Any other answer leaves it
            // listed as failed.
            if (answer == 1000)
                manager->retryDownloadForGame(game);
            else if (answer == 1002)
                manager->context_.library->removeGame(game);
        });
}

// Whole queue -----------------------------------------------------------------------------

void VDDownloadManager::pauseAllDownloads()
{
    for (auto &operation : downloadOperations())
        operation->pauseDownloadFile();
}

void VDDownloadManager::closeAllDownloads()
{
    for (auto &operation : downloadOperations()) {
        // Pausing first sets the stopped status and text on the game; closing then also ends the
        // retry timer.
        operation->pauseDownloadFile();
        operation->closeDownloadFile();
    }
}

bool VDDownloadManager::isDownloadInProgress() const
{
    return activeDownloadsCount() > 0;
}

bool VDDownloadManager::isVerifyInProgress() const
{
    for (auto &operation : downloadOperations())
        if (operation->game() && operation->game()->status() == VDStatusDownloadVerify)
            return true;
    return false;
}

std::size_t VDDownloadManager::activeDownloadsCount() const
{
    std::size_t count = 0;
    // The condition adds 1 or 0. Downloads that are paused, waiting, in handshake or being
    // verified do not count as active.
    for (auto &operation : downloadOperations())
        count += operation->game() && operation->game()->status() == VDStatusDownloadStart;
    return count;
}

std::size_t VDDownloadManager::allDownloadsCount() const
{
    std::size_t count = 0;
    // Operations that have released their game are on their way out and are not counted.
    for (auto &operation : downloadOperations())
        count += operation->game() != nullptr;
    return count;
}

bool VDDownloadManager::preflightDownloadOperation(const VDDownloadOperation &operation,
                                                   bool showReminderOptionInAlert)
{
    // True means the download may go on. Without a file or a known size there is nothing to
    // compare, so the check passes; it is made again through downloadExpected.
    auto file = operation.downloadFile();
    if (!file)
        return true;
    const std::int64_t expected = file->bytesExpected();
    if (expected <= 0)
        return true;
    const std::uint64_t need = bytesNeeded(expected, file->bytesReceived());
    if (need == 0)
        return true;
    const auto known = context_.homeFreeBytes ? context_.homeFreeBytes() : std::nullopt;
    if (!known) {
        VDLog(VDLogLevelWarning, "Free space of the home volume unknown; the download goes on");
        return true;
    }
    const std::uint64_t free = *known;
    // Past this line free is below need, so need - free cannot wrap. With 700,000,000 bytes needed
    // and 650,000,000 free, the alert asks for 50,000,000. This method only tells the user;
    // pausing is left to the caller.
    if (free >= need)
        return true;
    auto game = operation.game();
    DownloadAlert alert{
        fmt::format("The download for “{}” has been paused automatically.",
                    game ? game->title() : std::string()),
        fmt::format(
            "This computer’s disk is low on space. Please use the file manager or this app’s Preferences to "
            "reclaim at least {} of space on your hard disk before resuming your download.",
            DownloadProgressText::byteCount(need - free)),
        {},
        showReminderOptionInAlert ? "RemindDownloadPreflightLowDiskSpace" : "",
        AlertStyle::Warning,
        showReminderOptionInAlert ? game : nullptr};
    context_.operations.alerts->show(alert);
    return false;
}

std::uint64_t VDDownloadManager::bytesNeeded(std::int64_t expected, std::uint64_t received)
{
    if (expected <= 0)
        return 0;
    const std::uint64_t e = static_cast<std::uint64_t>(expected);
    // More bytes on disk than expected count as complete, which keeps the unsigned subtraction
    // below from wrapping.
    const std::uint64_t s = std::min<std::uint64_t>(e, received);
    if (s >= e)
        return 0;
    // For 1,000,000,000 bytes expected and 400,000,000 received, the margin is 100,000,000 and the
    // result 700,000,000. At 10 GiB a tenth would be 1 GiB, so the margin is cut to 512 MiB.
    const std::uint64_t margin =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(static_cast<double>(e) * 0.1), minimumFreeBytes);
    return e + margin - s;
}

// Progress --------------------------------------------------------------------------------

double VDDownloadManager::globalPercentComplete() const
{
    std::lock_guard lock(progressMutex_);
    return globalPercentComplete_;
}

std::string VDDownloadManager::globalDescription() const
{
    std::lock_guard lock(progressMutex_);
    return globalDescription_;
}

void VDDownloadManager::downloadProgress(const VDDownloadOperation *operation, std::uint64_t bytesProgress,
                                         std::int64_t bytesExpected)
{
    if (bytesExpected <= 0)
        return;
    // Counted before the lock is taken, so progressMutex_ is not held while the queue is walked.
    const std::size_t downloads = allDownloadsCount();
    std::lock_guard lock(progressMutex_);
    // Stored on every call, even when the totals are not renewed below, so the next refresh sees
    // the newest figure of each download.
    globalProgress_[operation] = {
        std::min<std::uint64_t>(bytesProgress, static_cast<std::uint64_t>(bytesExpected)), bytesExpected};
    const double now = context_.operations.environment.clock->monotonicSeconds();
    // The totals are renewed at most about five times a second. The start value of -1e9 lets the
    // first report through.
    if (now - lastRefreshTime_ <= 0.2)
        return;
    double received = 0, expected = 0;
    for (const auto &[key, entry] : globalProgress_) {
        received += static_cast<double>(entry.first);
        expected += static_cast<double>(entry.second);
    }
    // A fraction from 0 to 1, weighted by size: 50 of 100 bytes and 100 of 300 bytes give 150 /
    // 400 = 0.375.
    globalPercentComplete_ = expected < 1 ? 0 : received / expected;
    globalDescription_ = downloads >= 2   ? fmt::format("{} downloads remaining…", downloads)
                         : downloads == 1 ? "1 download remaining…"
                                          : "";
    lastRefreshTime_ = now;
}

void VDDownloadManager::downloadProgressFinished(const VDDownloadOperation *operation, std::int64_t)
{
    std::lock_guard lock(progressMutex_);
    // An ended download stays in the map as fully received, whatever its outcome, so the overall
    // figure does not drop when it leaves. The entry goes when the queue runs empty. A download
    // that never reported progress has no entry.
    if (auto it = globalProgress_.find(operation); it != globalProgress_.end())
        it->second.first = static_cast<std::uint64_t>(it->second.second);
}

void VDDownloadManager::doUpdateGlobalProgress()
{
    std::lock_guard lock(progressMutex_);
    globalProgress_.clear();
    globalPercentComplete_ = 0;
    globalDescription_.clear();
}

void VDDownloadManager::doPostNotificationDownloadQueue()
{
    Platform::NotificationCenter::defaultCenter().post(VDDownloadQueueNotification, this);
}

void VDDownloadManager::queuedGameStatusChanged()
{
    doPostNotificationDownloadQueue();
}

// Results ---------------------------------------------------------------------------------

void VDDownloadManager::downloadComplete(const DownloadResult &result)
{
    if (isDownloadSuccess(result.error)) {
        context_.library->downloadComplete(result.game);
        return;
    }
    if (!result.showAlert)
        return;
    // handleDownloadFailForGame ignores games without the failed status, so an emptied one has to
    // be restored first.
    if (result.game->status().empty())
        result.game->setStatus(VDStatusDownloadFail);
    handleDownloadFailForGame(result.game, result.title, result.message);
}

void VDDownloadManager::downloadKill(const std::shared_ptr<DownloadableGame> &game)
{
    if (!game) {
        VDLog(VDLogLevelError, "Invalid params array in downloadKill (count = 0)");
        return;
    }
    context_.library->downloadKill(game);
    // With one operation counted in a suspended queue, the queue is started without a question;
    // activateQueue still makes its free-space check.
    if (queue_->operationCount() == 1 && queue_->isSuspended())
        activateQueue();
}

void VDDownloadManager::downloadExpected(const std::shared_ptr<VDDownloadOperation> &operation)
{
    // The size has just become known, so this is the first point where the space needed can be
    // worked out.
    if (!preflightDownloadOperation(*operation, true))
        operation->pauseDownloadFile();
}

void VDDownloadManager::setRunningOnBatteryPower(bool onBattery)
{
    // exchange stores the new value and returns the old one in a single step, so a repeated
    // reading posts nothing and two threads cannot both report the same change.
    if (onBattery_.exchange(onBattery) == onBattery)
        return;
    VDLog(VDLogLevelDebug, "{}", onBattery ? "Power source: Battery" : "Power source: A/C");
    Platform::NotificationCenter::defaultCenter().post(VDPowerSourceChangedNotification);
}

} // namespace Downloads

namespace Downloads {

void VDDownloadManager::watchPowerSource()
{
    // weak_from_this works only once a shared_ptr owns the manager, so this cannot be called from
    // the constructor.
    std::weak_ptr<VDDownloadManager> self = weak_from_this();
    powerSource_ = std::make_unique<Platform::PowerSource>([self](bool onBattery) {
        if (auto manager = self.lock())
            manager->setRunningOnBatteryPower(onBattery);
    });
    // The current state is read after the callback is in place, so a change in between is not
    // missed. As onBattery_ starts as false, a machine on mains power posts nothing here.
    setRunningOnBatteryPower(powerSource_->isOnBattery());
}

} // namespace Downloads
