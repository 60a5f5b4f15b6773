#pragma once
// Fetches one file into a save folder as chunks that survive an interruption: HEAD of the
// file, the optional ".md5" manifest, the chunk plan, a verification pass over what is left
// on disk, ranged GETs of the missing chunks (checked by size and MD5, then written in place
// in the join in progress), and the join, checked as a whole. Lives on the main thread; its
// network queue runs the requests (1 to 4 at once), its check queue hashes the answers (so a
// request never waits for a hash) and its disk queue runs the chunk jobs (4 at once).

#include "Client/Downloads/ChunkFolderLock.hpp"
#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadEnvironment.hpp"
#include "Client/Downloads/InPlaceJoin.hpp"
#include "Client/Downloads/VDChunk.hpp"
#include "Client/Downloads/VDChunkBufferPool.hpp"
#include "Client/Downloads/VDDownloadFileDelegate.hpp"
#include "Client/Downloads/VDMD5Data.hpp"
#include "Client/Downloads/VDPendingBytes.hpp"
#include "Client/Downloads/VDRunningMD5.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/Net/HttpResponse.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Downloads {

class VDDownloadFile final : public VDChunkStoreDelegate,
                             public std::enable_shared_from_this<VDDownloadFile> {
  public:
    static constexpr std::uint64_t defaultChunkSize = 1 << 20;
    // A manifest longer than this is not fetched; the download goes on without one.
    static constexpr std::int64_t maximumManifestLength = 4 << 20;
    // Bytes of chunk bodies held in memory (being received, or checked and waiting for the
    // disk) before further requests wait.
    static constexpr std::uint64_t maximumPendingBytes = 32ull << 20;
    // Most chunks a plan holds, with a manifest or without one (then of defaultChunkSize).
    static constexpr std::uint64_t maximumChunkCount = VDMD5Data::maximumChunkCount;
    // Chunk requests queued ahead, at most: the rest of the plan is queued as they end.
    static constexpr std::size_t maximumQueuedRequests = 32;

    static std::shared_ptr<VDDownloadFile> create(std::string url, std::string savePath, std::string altMD5,
                                                  std::string traceTitle,
                                                  std::weak_ptr<VDDownloadFileDelegate> delegate,
                                                  DownloadEnvironment environment);
    ~VDDownloadFile() override;

    void tryToConnectToFile();
    void pause();
    void resume();
    // The user's cancel: stops and deletes the chunk folder (unless another download of the
    // same name holds it). A failure only stops, so the chunks verified so far stay for the
    // next try.
    void kill();
    // The application quits: stops every task, keeps the chunks and lets go of the chunk
    // folder, so that the next download of the name (the next start) can take it.
    void close();

    bool isConnecting() const { return !hasChunkPlan_; }
    bool hasMD5Data() const { return md5Data_ != nullptr; }
    double speedInBytesPerSecond();

    const std::string &originatingURL() const { return originatingURL_; }
    const std::string &redirectedURL() const { return redirectedURL_; }
    const std::string &fileName() const { return fileName_; }
    const std::string &savePath() const { return savePath_; }
    const std::string &altMD5() const { return altMD5_; }
    const std::string &traceTitle() const { return traceTitle_; }
    std::int64_t statusCode() const { return statusCode_; }
    std::int64_t bytesExpected() const;
    std::optional<Platform::Date> modificationDate() const { return modificationDate_; }
    std::shared_ptr<const VDMD5Data> md5Data() const { return md5Data_; }
    std::uint64_t chunkSize() const { return chunkSize_; }
    std::uint64_t chunksExpected() const { return chunksExpected_; }
    const std::vector<std::shared_ptr<VDChunk>> &chunks() const { return chunks_; }
    std::uint64_t bytesReceived() const { return bytesReceived_; }
    std::uint64_t bytesProgress() const { return bytesProgress_; }
    std::uint64_t chunksJoined() const { return chunksJoined_; }
    bool isCancelled() const { return cancelled_->load(); }
    int maxConcurrentRequests() const { return chunkTaskQueue_->maxConcurrentOperationCount(); }
    std::uint64_t debugTaskCount() const { return debugTaskCount_->load(); }
    // Requests in the network queue, waiting or running.
    std::size_t requestsInQueue() const { return chunkTaskQueue_->operationCount(); }
    // Size of the joined file, 0 when there is none.
    std::uint64_t joinedFileSize() const;
    // The most bytes of chunk bodies held in memory at once so far.
    std::uint64_t peakPendingBytes() const { return pendingBytes_->peak(); }

    // Re-reads "BandwidthAllocation", "BatterySlowsDownloads" and the power state.
    void defaultsChanged();

    // VDChunkStoreDelegate
    void chunkWriterComplete(bool written, const std::shared_ptr<VDChunk> &chunk) override;
    void chunkVerifierComplete(const std::vector<std::int32_t> &stages, std::uint64_t bytesKept) override;
    void chunkJoinerBegin() override;
    void chunkJoinerProgress(std::uint64_t chunkNumber) override;
    void chunkJoinerComplete(const VDChunkJoinResult &result) override;

  private:
    // What a request's handler (main thread) tells the retry loop.
    struct Outcome {
        long status = 0;
        bool error = false;
        bool retryMark = false;
    };
    using RequestBlock = std::function<Outcome(bool finalTry)>;
    struct GetParameters {
        std::int32_t number;
        std::uint64_t first;
        std::uint64_t length;
        bool isLast;
        // The plan's whole-file hash, which a file chunk's request keeps pace with.
        std::shared_ptr<VDRunningMD5> feed = nullptr;
    };
    struct ProgSlice {
        double time = 0;
        std::uint64_t bytes = 0;
        double speed = 0;
    };

    VDDownloadFile(std::string url, std::string savePath, std::string altMD5, std::string traceTitle,
                   std::weak_ptr<VDDownloadFileDelegate> delegate, DownloadEnvironment environment);
    void setUp();

    // Requests and retries.
    std::shared_ptr<Platform::Operation> retryOperation(RequestBlock block, std::string label, int tries,
                                                        double pause);
    // Runs the handler on the main thread and waits for it (worker threads).
    static Outcome onMain(std::function<Outcome()> handler);
    void tryToConnectToMD5();
    void tryToDownloadMD5();
    Outcome downloadChunk(const GetParameters &parameters, bool finalTry);
    Outcome fileHeadAnswered(const Platform::HttpResult &result, bool finalTry);
    Outcome md5HeadAnswered(const Platform::HttpResult &result, bool finalTry);
    Outcome getAnswered(const GetParameters &parameters, Platform::HttpResult &result,
                        std::optional<VDMD5Data::Digest> digest, bool finalTry, VDPendingBytes::Ticket room);
    // Queues the requests of the waiting chunks, a few at a time from the plan's start.
    void startFileTaskQueue();
    void queueRequests();
    void requestEnded(std::uint64_t plan);
    // Hashes a whole chunk answer on the check queue, then judges it on the main thread.
    void checkAnswer(GetParameters parameters, std::shared_ptr<Platform::HttpResult> result,
                     std::shared_ptr<VDPendingBytes::Ticket> room, bool finalTry);

    // Chunks.
    void startAllChunks();
    void handleChunk(const std::shared_ptr<VDChunk> &chunk, std::optional<VDMD5Data::Digest> digest,
                     const Platform::Error *error);
    void handleMD5Chunk(const std::shared_ptr<VDChunk> &chunk);
    // The manifest read on the check queue, back on the main thread.
    void manifestRead(const std::shared_ptr<VDChunk> &chunk, std::string bytes,
                      Platform::Result<VDMD5Data> parsed);
    void handleFileChunk(const std::shared_ptr<VDChunk> &chunk, std::optional<VDMD5Data::Digest> digest);
    void startJoiner();
    void chunkUpdateProgress(std::int64_t delta);
    void drainedQueueCheck();
    // Ends the download; a chunk folder with nothing kept in it goes, its lock with it.
    void downloadFailedWithError(const Platform::Error &error);
    // The error of a size announced past what a plan can hold, `announced` naming it.
    Platform::Error tooLargeError(const std::string &announced) const;
    // Fails from the main loop, before any request.
    void failSoon(const Platform::Error &error);
    // Cancels every request and chunk job; the files stay.
    void halt(const char *what);
    // Takes the chunk folder for this download alone; false (and failed) when another has it.
    bool holdChunkFolder();
    void setBytesExpected(std::int64_t value);
    void resetProgSlices();
    std::shared_ptr<VDDownloadFileDelegate> delegate() const { return delegate_.lock(); }

    const std::string originatingURL_;
    const std::string savePath_;
    const std::string altMD5_;
    // Ends each of the download's log lines, escaped as outside text (a game's title).
    const std::string traceTitle_;
    std::weak_ptr<VDDownloadFileDelegate> delegate_;
    DownloadEnvironment environment_;

    std::string redirectedURL_;
    std::string fileName_;
    std::int64_t statusCode_ = 0;
    mutable std::mutex bytesExpectedMutex_;
    std::int64_t bytesExpected_ = -1;
    std::optional<Platform::Date> modificationDate_;
    std::int64_t md5StatusCode_ = 0;
    std::int64_t md5BytesExpected_ = 0;
    std::shared_ptr<const VDMD5Data> md5Data_;
    std::uint64_t chunkSize_ = 0;
    std::uint64_t chunksExpected_ = 0;
    std::vector<std::shared_ptr<VDChunk>> chunks_;
    bool hasChunkPlan_ = false;
    // Which plan this is (a failed join plans again), where the queueing of its requests has
    // got to, how many of them are queued, and the first chunk not yet written.
    std::uint64_t planNumber_ = 0;
    std::uint64_t requestCursor_ = 0;
    std::size_t queuedRequests_ = 0;
    std::uint64_t firstNotWritten_ = 0;
    std::uint64_t bytesReceived_ = 0;
    std::uint64_t bytesProgress_ = 0;
    std::uint64_t chunksJoined_ = 0;
    bool joinQueued_ = false;
    // Where this plan's chunks are written, and the whole file's hash as they are; the join
    // finishes the hash.
    std::shared_ptr<InPlaceJoin> inPlaceJoin_;
    std::shared_ptr<VDRunningMD5> runningMD5_;
    // Held from the moment the file's name is known to the end of the download.
    std::shared_ptr<ChunkFolderLock> folderLock_;
    bool chunkJoinerFailureRetry_ = false;
    bool observingTaskQueue_ = false;
    std::uint64_t debugTasksExpected_ = 0;

    std::shared_ptr<std::atomic<bool>> cancelled_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<std::uint64_t>> debugTaskCount_ =
        std::make_shared<std::atomic<std::uint64_t>>(0);
    std::shared_ptr<Platform::OperationQueue> chunkTaskQueue_;
    std::shared_ptr<Platform::OperationQueue> chunkCheckQueue_;
    std::shared_ptr<Platform::OperationQueue> chunkWriteQueue_;
    std::shared_ptr<VDPendingBytes> pendingBytes_ = std::make_shared<VDPendingBytes>(maximumPendingBytes);
    std::shared_ptr<VDChunkBufferPool> chunkBuffers_ =
        std::make_shared<VDChunkBufferPool>(maximumPendingBytes / 4);

    std::array<ProgSlice, 21> progSlices_{};
    std::uint32_t progSlicesHead_ = 20;
    std::uint32_t progSlicesTail_ = 0;
    double startTime_ = 0;

    Platform::ScopedObserver defaultsObserver_;
    Platform::ScopedObserver powerObserver_;
};

} // namespace Downloads
