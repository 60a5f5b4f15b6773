#pragma once
// The job that downloads one game's disk image: asks the store for the download details
// (again every handshakeRetry seconds while no answer comes, 7 requests in all), then runs
// a VDDownloadFile into the games or demos download folder, turns its callbacks into the
// game's status and progress, maps failures to alerts, reports them to the store, and hands
// one result to its delegate. Its queue thread only waits; all the work is on the main thread.

#include "Client/Downloads/DownloadAlerts.hpp"
#include "Client/Downloads/DownloadDetailsSource.hpp"
#include "Client/Downloads/DownloadEnvironment.hpp"
#include "Client/Downloads/DownloadLibrary.hpp"
#include "Client/Downloads/DownloadableGame.hpp"
#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDLocalTestServerRedirect.hpp"
#include "Platform/Core/Operation.hpp"

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

namespace Downloads {

class VDDownloadOperation;

// The one result of a download operation.
struct DownloadResult {
    DownloadResult(std::shared_ptr<DownloadableGame> game, Platform::Error error, bool showAlert = false,
                   std::string title = {}, std::string message = {})
        : game(std::move(game)), error(std::move(error)), showAlert(showAlert), title(std::move(title)),
          message(std::move(message))
    {
    }
    std::shared_ptr<DownloadableGame> game;
    Platform::Error error;
    bool showAlert = false;
    std::string title;
    std::string message;
};

// The download manager's side; every call arrives on the main thread, posted.
class VDDownloadOperationDelegate {
  public:
    virtual ~VDDownloadOperationDelegate() = default;
    virtual void downloadComplete(const DownloadResult &result) = 0;
    virtual void downloadKill(const std::shared_ptr<DownloadableGame> &game) = 0;
    virtual void downloadExpected(const std::shared_ptr<VDDownloadOperation> &operation) = 0;
    virtual void downloadProgress(const VDDownloadOperation *operation, std::uint64_t bytesProgress,
                                  std::int64_t bytesExpected) = 0;
    virtual void downloadProgressFinished(const VDDownloadOperation *operation,
                                          std::int64_t bytesExpected) = 0;
    // The status of a game that an operation holds changed.
    virtual void queuedGameStatusChanged() = 0;
};

// What an operation works with.
struct DownloadOperationContext {
    DownloadEnvironment environment;
    std::shared_ptr<DownloadDetailsSource> details;
    std::shared_ptr<DownloadAlerts> alerts;
    std::shared_ptr<DownloadFolders> folders;
    // Ends the program (the fatal "no download folder" path); exit by default.
    std::function<void(int status)> terminate;
    // The developers' own download server (VDDebugLocalTestServer); none: never redirected.
    std::shared_ptr<VDLocalTestServerRedirect> localTestServer = nullptr;
};

class VDDownloadOperation final : public Platform::Operation,
                                  public VDDownloadFileDelegate,
                                  public std::enable_shared_from_this<VDDownloadOperation> {
  public:
    static constexpr std::uint64_t handshakeRetries = 5;

    VDDownloadOperation(std::shared_ptr<DownloadableGame> game,
                        std::weak_ptr<VDDownloadOperationDelegate> delegate,
                        DownloadOperationContext context);
    ~VDDownloadOperation() override;

    void main() override;
    void cancel() override;

    // Main thread.
    std::shared_ptr<DownloadableGame> game() const { return game_; }
    std::shared_ptr<VDDownloadFile> downloadFile() const { return downloadFile_; }
    const std::string &traceTitle() const { return traceTitle_; }
    bool isComplete() const { return isComplete_; }
    void pauseDownloadFile();
    void resumeDownloadFile();
    void killDownloadFile();
    void closeDownloadFile();
    void releaseGame();
    std::string buildProgressText(const VDDownloadFile *file);

    // VDDownloadFileDelegate
    void downloadBegin(VDDownloadFile &file) override;
    void downloadProgress(VDDownloadFile &file) override;
    void downloadEnd(VDDownloadFile &file, const VDChunkJoinResult &result) override;
    void downloadFailed(VDDownloadFile &file, const Platform::Error &error) override;
    void downloadKill(VDDownloadFile &file) override;
    void downloadExpected(VDDownloadFile &file) override;
    void downloadVerify(VDDownloadFile &file) override;
    void downloadVerifyProgress(VDDownloadFile &file) override;

    // Title and message of the failure alert for a download error of the file.
    static std::pair<std::string, std::string>
    failureTexts(const Platform::Error &error, const VDDownloadFile &file, const std::string &gameTitle);

  private:
    void doHandshake();
    void doDownload();
    void scheduleRetryTimer();
    void invalidateRetryTimer();
    void retry();
    void detailsAnswered(const Platform::Dictionary &record);
    void detailsFailed(std::optional<Platform::Error> error, std::optional<Platform::Dictionary> record);
    void startDownload();
    void createDownloadFile(const std::string &url, const std::filesystem::path &folder);
    void complete();
    void post(std::function<void(VDDownloadOperationDelegate &)> call);
    void logDownloadFailure(const Platform::Error &error, const std::string &message);
    void logMD5Failure(const VDChunkJoinResult &result);
    bool ended() const { return isComplete_ || isCancelled(); }

    std::shared_ptr<DownloadableGame> game_;
    std::weak_ptr<VDDownloadOperationDelegate> delegate_;
    DownloadOperationContext context_;
    std::shared_ptr<VDDownloadFile> downloadFile_;
    std::string urlStr_;
    std::uint64_t timerGeneration_ = 0;
    bool timerArmed_ = false;
    std::uint64_t retryCount_ = handshakeRetries;
    double lastProgressTime_ = 0;
    std::string lastProgressText_;
    std::uint64_t lastProgressBytes_ = 0;
    // The bytes the text last built gives (none when it gives no byte counts).
    std::optional<std::uint64_t> bytesInProgressText_;
    std::string traceTitle_;
    DownloadableGame::ObserverToken statusToken_ = 0;
    bool isComplete_ = false;

    std::mutex semaphoreMutex_;
    std::condition_variable semaphoreSignal_;
    int semaphoreCount_ = 0;
};

} // namespace Downloads
