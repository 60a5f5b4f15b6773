#pragma once
// The one download manager: the download queue (3 at once, suspended until activated), the
// per-game download actions, free-space checks, the results of the download operations,
// the overall progress, "VDDownloadQueue" on queue changes, and the battery state that the
// download files read. Main thread, except where noted.

#include "Client/Downloads/VDDownloadOperation.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/System/PowerSource.hpp"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace Downloads {

inline constexpr const char *VDDownloadQueueNotification = "VDDownloadQueue";

struct DownloadManagerContext {
    DownloadOperationContext operations;
    std::shared_ptr<DownloadLibrary> library;
    // Free bytes of the volume that holds the home folder, and its name.
    std::function<std::optional<std::uint64_t>()> homeFreeBytes;
    std::function<std::string()> homeVolumeName;
    // Rebuilds the long user agent before a game is queued.
    std::function<void()> updateLongUserAgent;
};

class VDDownloadManager final : public VDDownloadOperationDelegate,
                                public std::enable_shared_from_this<VDDownloadManager> {
  public:
    static constexpr int maxConcurrentDownloads = 3;
    static constexpr std::uint64_t minimumFreeBytes = 512ull << 20;

    static std::shared_ptr<VDDownloadManager> create(DownloadManagerContext context);
    ~VDDownloadManager() override;

    // The one manager of the process, made by the application's service wiring at start-up
    // and kept for the whole run; nullptr before (tests make managers of their own).
    static std::shared_ptr<VDDownloadManager> sharedManager();
    static void setSharedManager(std::shared_ptr<VDDownloadManager> manager);

    // Queueing.
    void queueGame(const std::shared_ptr<DownloadableGame> &game);
    void queueResumeGame(const std::shared_ptr<DownloadableGame> &game);
    void queueGame(const std::shared_ptr<DownloadableGame> &game, const std::string &status,
                   bool showAlreadyQueuedAlert);
    bool hasQueuedGame(const std::shared_ptr<DownloadableGame> &game) const;
    void activateQueue();
    bool isQueueActive() const { return !queue_->isSuspended(); }
    void showResumePanel();
    void resumeAllDownloads(const std::string &title, const std::string &message,
                            const std::string &cancelTitle);
    bool resumePanelVisible() const { return resumePanelVisible_; }

    // Per game.
    void pauseDownloadForGame(const std::shared_ptr<DownloadableGame> &game);
    void resumeDownloadForGame(const std::shared_ptr<DownloadableGame> &game);
    void killDownloadForGame(const std::shared_ptr<DownloadableGame> &game);
    void removeGame(const std::shared_ptr<DownloadableGame> &game);
    void retryDownloadForGame(const std::shared_ptr<DownloadableGame> &game);
    void handleDownloadFailForGame(const std::shared_ptr<DownloadableGame> &game, const std::string &title,
                                   const std::string &message);

    // Whole queue.
    void pauseAllDownloads();
    // Quitting: every download paused (offered again at the next start) and closed.
    void closeAllDownloads();
    bool isDownloadInProgress() const;
    bool isVerifyInProgress() const;
    std::size_t activeDownloadsCount() const;
    std::size_t allDownloadsCount() const;
    std::size_t operationCount() const { return queue_->operationCount(); }
    // The chunk folders of the downloads it holds that have not ended and whose file is
    // known, as full paths; the library's clean-up leaves them alone.
    std::vector<std::string> heldChunkFolders() const;
    // Bytes that must be free before a download of `expected` bytes with `received` on disk
    // grows: what is left plus a margin of 10 % (at most 512 MiB); 0 when nothing is left.
    static std::uint64_t bytesNeeded(std::int64_t expected, std::uint64_t received);
    bool preflightDownloadOperation(const VDDownloadOperation &operation, bool showReminderOptionInAlert);

    // Overall progress (any thread may read).
    double globalPercentComplete() const;
    std::string globalDescription() const;

    // Battery state (read by the download files from their threads); a change posts
    // "VDPowerSourceChanged".
    bool isRunningOnBatteryPower() const { return onBattery_; }
    void setRunningOnBatteryPower(bool onBattery);
    // Follows the machine's power source from now on (UPower, or sysfs).
    void watchPowerSource();

    // VDDownloadOperationDelegate
    void downloadComplete(const DownloadResult &result) override;
    void downloadKill(const std::shared_ptr<DownloadableGame> &game) override;
    void downloadExpected(const std::shared_ptr<VDDownloadOperation> &operation) override;
    void downloadProgress(const VDDownloadOperation *operation, std::uint64_t bytesProgress,
                          std::int64_t bytesExpected) override;
    void downloadProgressFinished(const VDDownloadOperation *operation, std::int64_t bytesExpected) override;
    void queuedGameStatusChanged() override;

  private:
    explicit VDDownloadManager(DownloadManagerContext context);
    std::vector<std::shared_ptr<VDDownloadOperation>> downloadOperations() const;
    std::shared_ptr<VDDownloadOperation> operationFor(const std::shared_ptr<DownloadableGame> &game) const;
    void doUpdateGlobalProgress();
    void doPostNotificationDownloadQueue();

    DownloadManagerContext context_;
    std::shared_ptr<Platform::OperationQueue> queue_;
    bool resumePanelVisible_ = false;
    std::atomic<bool> onBattery_{false};
    std::unique_ptr<Platform::PowerSource> powerSource_;

    mutable std::mutex progressMutex_;
    // Per download: bytes received, bytes expected.
    std::map<const VDDownloadOperation *, std::pair<std::uint64_t, std::int64_t>> globalProgress_;
    double globalPercentComplete_ = 0;
    std::string globalDescription_;
    double lastRefreshTime_ = -1e9;
};

} // namespace Downloads
