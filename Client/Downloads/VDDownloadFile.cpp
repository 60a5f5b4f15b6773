/*
 * Carries one download from its chunk plan to the joined file. startAllChunks makes the plan and
 * queues a verifier, whose report, chunkVerifierComplete, starts the requests. Each answer comes
 * to handleChunk, which either queues a writer or puts the chunk back to waiting, and
 * chunkWriterComplete lets startJoiner through once no chunk is left unwritten. Jobs on the queues
 * reach the download through weak pointers and report on the main thread, where late results are
 * dropped by testing the cancelled flag and the plan. drainedQueueCheck picks up failed chunks
 * once the three queues are empty.
 */
#include "Client/Downloads/VDDownloadFile.hpp"

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadURL.hpp"
#include "Client/Downloads/VDChunkJoiner.hpp"
#include "Client/Downloads/VDChunkVerifier.hpp"
#include "Client/Downloads/VDChunkWriter.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace Downloads {

// Construction takes two steps because weak_from_this() gives nothing until a shared_ptr owns the
// object, and setUp needs it for its observers. The private constructor is also why this uses new
// rather than make_shared.
std::shared_ptr<VDDownloadFile> VDDownloadFile::create(std::string url, std::string savePath,
                                                       std::string altMD5, std::string traceTitle,
                                                       std::weak_ptr<VDDownloadFileDelegate> delegate,
                                                       DownloadEnvironment environment)
{
    std::shared_ptr<VDDownloadFile> file(new VDDownloadFile(std::move(url), std::move(savePath),
                                                            std::move(altMD5), std::move(traceTitle),
                                                            std::move(delegate), std::move(environment)));
    file->setUp();
    return file;
}

VDDownloadFile::VDDownloadFile(std::string url, std::string savePath, std::string altMD5,
                               std::string traceTitle, std::weak_ptr<VDDownloadFileDelegate> delegate,
                               DownloadEnvironment environment)
    : originatingURL_(std::move(url)), savePath_(std::move(savePath)), altMD5_(std::move(altMD5)),
      traceTitle_(VDEscapedForLog(traceTitle)), delegate_(std::move(delegate)),
      environment_(std::move(environment)),
      chunkTaskQueue_(std::make_shared<Platform::OperationQueue>("chunkTaskQueue")),
      chunkCheckQueue_(std::make_shared<Platform::OperationQueue>("chunkCheckQueue")),
      chunkWriteQueue_(std::make_shared<Platform::OperationQueue>("chunkWriteQueue"))
{
    // Four is the upper limit for requests; setUp calls defaultsChanged at once, which may lower
    // it. The check and write queues stay at four.
    chunkTaskQueue_->setMaxConcurrentOperationCount(4);
    chunkCheckQueue_->setMaxConcurrentOperationCount(4);
    chunkWriteQueue_->setMaxConcurrentOperationCount(4);
    // Requests, checks and writes: none of it is interactive.
    for (const auto &queue : {chunkTaskQueue_, chunkCheckQueue_, chunkWriteQueue_})
        queue->setBatchWork(true);
}

void VDDownloadFile::setUp()
{
    // Applied once by hand, since the observers below report only later changes.
    defaultsChanged();
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    // One handler serves both notifications and holds the download weakly, so being registered
    // does not keep it alive.
    auto onChange = [self](const Platform::Notification &) {
        if (auto file = self.lock())
            file->defaultsChanged();
    };
    auto &centre = Platform::NotificationCenter::defaultCenter();
    defaultsObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(Platform::UserDefaults::didChangeNotification, onChange));
    powerObserver_ =
        Platform::ScopedObserver(centre, centre.addObserver(VDPowerSourceChangedNotification, onChange));
}

// Runs when the last owner lets go, perhaps in the middle of a download or while paused. Callbacks
// holding a weak pointer can no longer lock it by now, so what remains is to stop the work that
// lives on without the object.
VDDownloadFile::~VDDownloadFile()
{
    VDLog(VDLogLevelDebug, "DLFile: dealloc'd {}", traceTitle_);
    std::uint64_t count = debugTaskCount_->load();
    // Requests beyond the expected number are retries. A manifest of 100 chunks sets 103 expected:
    // 110 requests are 106.80% and logged as information, 130 are 126.21% and logged as an error.
    if (debugTasksExpected_ > 0 && count > debugTasksExpected_) {
        double share = 100.0 * static_cast<double>(count) / static_cast<double>(debugTasksExpected_);
        VDLog(share > 120 ? VDLogLevelError : VDLogLevelInfo, "   taskCount = {}, {} expected ({:.2f}%)",
              count, debugTasksExpected_, share);
    }
    defaultsObserver_.reset();
    powerObserver_.reset();
    // The polling thread of drainedQueueCheck shares this flag and the queues but not the
    // download, so the flag is what ends its loop.
    cancelled_->store(true);
    // Removed before the cancel, so that the queue running empty does not post one more drained
    // check.
    chunkTaskQueue_->setOperationCountChangedHandler({});
    chunkTaskQueue_->cancelAllOperations();
    chunkCheckQueue_->cancelAllOperations();
    chunkWriteQueue_->cancelAllOperations();
    // Released only after the cancel: a paused download's waiting work would otherwise start in
    // earnest, and left suspended it could not drain.
    chunkTaskQueue_->setSuspended(false);
    chunkCheckQueue_->setSuspended(false);
    chunkWriteQueue_->setSuspended(false);
    // A running request waits for the main thread to judge its answer; the queues must not
    // be waited for here, on the main thread, so they go away on a thread of their own.
    std::thread([tasks = std::move(chunkTaskQueue_), checks = std::move(chunkCheckQueue_),
                 writes = std::move(chunkWriteQueue_)]() mutable {
        Platform::useAlternateSignalStack();
        tasks.reset();
        checks.reset();
        writes.reset();
    }).detach();
}

// Reads and writes of the size share one mutex, so a reader on another thread sees a whole value.
// It is -1 until a size has been set.
std::int64_t VDDownloadFile::bytesExpected() const
{
    std::lock_guard lock(bytesExpectedMutex_);
    return bytesExpected_;
}

// The lock ends with the inner block, before the delegate is called: a delegate that asks for
// bytesExpected() in its callback would otherwise lock the same mutex twice and hang. Zero and
// negative sizes are stored but not reported.
void VDDownloadFile::setBytesExpected(std::int64_t value)
{
    {
        std::lock_guard lock(bytesExpectedMutex_);
        bytesExpected_ = value;
    }
    if (value > 0)
        if (auto target = delegate())
            target->downloadExpected(*this);
}

// Zero also covers a file name not yet known and a stat that fails, so it cannot be told apart
// from an empty joined file.
std::uint64_t VDDownloadFile::joinedFileSize() const
{
    struct stat info;
    if (fileName_.empty() || ::stat(ChunkStore::joinedFile(savePath_, fileName_).c_str(), &info) != 0)
        return 0;
    return static_cast<std::uint64_t>(info.st_size);
}

void VDDownloadFile::defaultsChanged()
{
    // A setting below 1 means the full four and larger ones are capped: 0 gives 4, 2 gives 2, 9
    // gives 4. The cap is applied in 64 bits, before the narrowing to int, so a huge setting
    // cannot wrap. Battery power with the slowing option on overrides all of this with 1.
    std::int64_t n = environment_.defaults->integerForKey(BandwidthAllocationKey);
    int count = n < 1 ? 4 : static_cast<int>(std::min<std::int64_t>(n, 4));
    if (environment_.isRunningOnBatteryPower() && environment_.defaults->boolForKey(BatterySlowsDownloadsKey))
        count = 1;
    // An unchanged count is passed over, so a notification about something else neither touches
    // the queue nor logs.
    int previous = chunkTaskQueue_->maxConcurrentOperationCount();
    if (count != previous) {
        VDLog(VDLogLevelDebug, "DLFile: maxConcurrentOperations = {} {}", previous, traceTitle_);
        chunkTaskQueue_->setMaxConcurrentOperationCount(count);
    }
}

// Chunk plan ------------------------------------------------------------------------------

void VDDownloadFile::startAllChunks()
{
    // Reached once the question of the manifest is settled, with or without one, and again after a
    // join stopped by the disk. It sends no request itself: it ends by queueing the verifier, and
    // the requests follow from its report.
    VDLog(VDLogLevelDebug, "DLFile: startAllChunks {}", traceTitle_);
    if (md5Data_) {
        chunksExpected_ = md5Data_->chunkNumber();
        chunkSize_ = md5Data_->chunkSize();
        // A server that gave no size leaves 0 or -1 here, and the manifest's own file size takes
        // its place. A positive size that disagrees was already refused in manifestRead.
        std::int64_t expected = bytesExpected();
        if (expected == 0 || expected == -1) {
            VDLog(VDLogLevelInfo, "   Changed bytesExpected from {} to {}", expected, md5Data_->fileSize());
            setBytesExpected(static_cast<std::int64_t>(md5Data_->fileSize()));
        }
    } else {
        chunkSize_ = defaultChunkSize;
        std::int64_t expected = bytesExpected();
        // Rounds up so that a partial last chunk counts: 2,500,000 bytes in chunks of 1,048,576
        // make 3, and exactly 1,048,576 bytes make 1. An unknown size gives 0, which the next test
        // turns into a failure.
        chunksExpected_ =
            expected > 0 ? (static_cast<std::uint64_t>(expected) + chunkSize_ - 1) / chunkSize_ : 0;
    }
    if (bytesExpected() <= 0 || chunksExpected_ == 0) {
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorSizeUnknown));
        return;
    }
    // Any server may announce any size: one past what a plan can hold ends the download here,
    // before a record is made for each of its chunks.
    if (chunksExpected_ > maximumChunkCount) {
        VDLog(VDLogLevelError, "DLFile: {} bytes announced, more than {} chunks {}", bytesExpected(),
              maximumChunkCount, traceTitle_);
        downloadFailedWithError(tooLargeError(std::to_string(bytesExpected())));
        return;
    }
    // Each plan gets new VDChunk objects even for the same numbers. chunkWriterComplete compares
    // the pointers, so a write left over from an earlier plan cannot mark a chunk of this one as
    // written.
    chunks_.clear();
    chunks_.reserve(chunksExpected_);
    for (std::uint64_t i = 0; i < chunksExpected_; ++i)
        chunks_.push_back(std::make_shared<VDChunk>(static_cast<std::int32_t>(i)));
    hasChunkPlan_ = true;
    // The cursors and counts belong to one plan and start over with it; a joinQueued_ left true
    // would keep startJoiner from ever joining the new plan.
    joinQueued_ = false;
    ++planNumber_;
    requestCursor_ = 0;
    queuedRequests_ = 0;
    firstNotWritten_ = 0;
    const auto fileSize = static_cast<std::uint64_t>(bytesExpected());
    inPlaceJoin_ = std::make_shared<InPlaceJoin>(
        InPlaceJoin::Layout{savePath_, fileName_, fileSize, chunkSize_, chunksExpected_, modificationDate_});
    // The whole-file hash reads each chunk back from its place in the join.
    runningMD5_ = std::make_shared<VDRunningMD5>(
        [joining = inPlaceJoin_->joiningPath(), fileSize, chunkSize = chunkSize_,
         chunks = chunksExpected_](std::uint64_t n) -> VDRunningMD5::ChunkPlace {
            // With 2,500,000 bytes in chunks of 1,048,576, chunk 1 lies at offset 1,048,576 and
            // chunk 2, the last, at 2,097,152 and runs to the end. The sizes are captured by
            // value, so the hash does not depend on the download's members.
            const std::uint64_t offset = n * chunkSize;
            return {joining, offset,
                    n + 1 == chunks ? VDRunningMD5::ChunkPlace::toTheEnd
                                    : std::min(chunkSize, fileSize - offset)};
        },
        chunkBuffers_);
    auto verifier = std::make_shared<VDChunkVerifier>(
        savePath_, fileName_, modificationDate_, chunksExpected_, chunkSize_,
        static_cast<std::uint64_t>(bytesExpected()), md5Data_,
        environment_.heldChunkFolders ? environment_.heldChunkFolders() : std::vector<std::string>(),
        weak_from_this());
    // The closure keeps its own copy of the clock pointer, so the verifier can ask the time
    // without reaching into the download.
    verifier->setClock([clock = environment_.clock] { return clock->now().secondsSince1970; });
    chunkWriteQueue_->addOperation(verifier);
}

// Takes over what the verifier found on disk and sets the requests going. A report that arrives
// after a cancel, or when there is no plan, changes nothing.
void VDDownloadFile::chunkVerifierComplete(const std::vector<std::int32_t> &stages, std::uint64_t bytesKept)
{
    if (isCancelled() || !hasChunkPlan_)
        return;
    // Bounded by both lengths: a shorter list leaves the remaining chunks at the stage they were
    // made with.
    for (std::size_t i = 0; i < chunksExpected_ && i < stages.size(); ++i)
        chunks_[i]->stage = stages[i];
    // Both counters start from the bytes kept, so a resumed download shows its earlier progress
    // from the first report.
    bytesReceived_ = bytesProgress_ = bytesKept;
    if (bytesProgress_ != 0)
        if (auto target = delegate())
            target->downloadProgress(*this);
    // Must follow the new bytesProgress_: slices filled with the old value would count the kept
    // bytes as having just been downloaded and show a false burst of speed.
    resetProgSlices();
    startFileTaskQueue();
    // Installed once for the object's life; a second plan finds the handler in place.
    if (!observingTaskQueue_) {
        observingTaskQueue_ = true;
        std::weak_ptr<VDDownloadFile> self = weak_from_this();
        chunkTaskQueue_->setOperationCountChangedHandler([self](std::size_t count) {
            if (count != 0)
                return;
            // The count can reach zero on a worker's thread, while chunks and plan belong to the
            // main thread, hence the hop.
            Platform::MainQueue::async([self] {
                if (auto file = self.lock())
                    file->drainedQueueCheck();
            });
        });
    }
    if (auto target = delegate())
        target->downloadBegin(*this);
    // Every chunk was already on disk: nothing will be written, so the join starts now.
    startJoiner();
}

// Chunk handling --------------------------------------------------------------------------

void VDDownloadFile::handleChunk(const std::shared_ptr<VDChunk> &chunk,
                                 std::optional<VDMD5Data::Digest> digest, const Platform::Error *error)
{
    // No chunk means that no body was obtained at all. It ends the download with the caller's
    // error, or as a failed connection when none is given.
    if (!chunk) {
        downloadFailedWithError(error ? *error
                                      : downloadError(VDDownloadFileDomain, VDDownloadErrorConnectFailed));
        return;
    }
    if (chunk->isMD5Chunk())
        handleMD5Chunk(chunk);
    else
        handleFileChunk(chunk, digest);
}

void VDDownloadFile::handleMD5Chunk(const std::shared_ptr<VDChunk> &chunk)
{
    // The body must have the expected length, except that an expected length of exactly
    // defaultChunkSize accepts any body that is not empty. With 6,000 expected, 5,000 bytes are
    // refused; with 1,048,576 expected, they are taken. A refused manifest is no failure: the
    // download goes on and checks its chunks by length alone.
    const std::size_t length = chunk->downloadedLength();
    bool taken = static_cast<std::int64_t>(length) == md5BytesExpected_ ||
                 (md5BytesExpected_ == static_cast<std::int64_t>(defaultChunkSize) && length > 0);
    if (!taken) {
        VDLog(VDLogLevelDebug, "DLFile: .md5 data NOT processed {}", traceTitle_);
        VDLog(VDLogLevelDebug, "   md5BytesExpected = {}   (MD5 fileSize = {})", md5BytesExpected_,
              bytesExpected());
        VDLog(VDLogLevelInfo, "DLFile: handleMD5Chunk->startAllChunks (error = 0) {}", traceTitle_);
        startAllChunks();
        return;
    }
    // A server's manifest may list far more entries than it is long: it is read on the check
    // queue, and only the result comes back to the main thread.
    auto bytes = std::make_shared<std::string>(chunk->takeDownloadedData());
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    // The body and the parsed result sit behind shared pointers because two closures, on two
    // threads in turn, hand them on without copying the bytes.
    chunkCheckQueue_->addOperation([self, chunk, bytes] {
        auto parsed = std::make_shared<Platform::Result<VDMD5Data>>(
            VDMD5Data::fromData({reinterpret_cast<const std::uint8_t *>(bytes->data()), bytes->size()}));
        Platform::MainQueue::async([self, chunk, bytes, parsed] {
            if (auto file = self.lock())
                file->manifestRead(chunk, std::move(*bytes), std::move(*parsed));
        });
    });
}

void VDDownloadFile::manifestRead(const std::shared_ptr<VDChunk> &chunk, std::string bytes,
                                  Platform::Result<VDMD5Data> parsed)
{
    // The parse ran elsewhere in the meantime: a cancel, a plan already made or a manifest already
    // taken makes its result void.
    if (isCancelled() || hasChunkPlan_ || md5Data_)
        return;
    // A manifest that cannot be parsed is passed over without an error; md5Data_ stays null and
    // startAllChunks plans from the server's size.
    if (parsed) {
        md5Data_ = std::make_shared<const VDMD5Data>(std::move(*parsed));
        VDLog(VDLogLevelDebug, "DLFile: .md5 data file found and processed! {}", traceTitle_);
        std::int64_t expected = bytesExpected();
        // Two known sizes that differ mean the manifest describes another file. An unknown size
        // passes and is filled in by startAllChunks.
        if (expected > 0 && static_cast<std::uint64_t>(expected) != md5Data_->fileSize()) {
            downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorSizeMismatch));
            return;
        }
        debugTasksExpected_ = md5Data_->chunkNumber() + 3;
        // The body was taken out of the chunk for parsing and goes back now, because the writer
        // stores what the chunk holds. This writer gets no join and no running hash: the manifest
        // is not part of the file's bytes.
        chunk->setDownloadedData(std::move(bytes));
        auto writer =
            std::make_shared<VDChunkWriter>(chunk, savePath_, fileName_, modificationDate_, weak_from_this());
        writer->setBeforeWrite(environment_.beforeChunkWrite);
        chunkWriteQueue_->addOperation(writer);
    }
    VDLog(VDLogLevelInfo, "DLFile: handleMD5Chunk->startAllChunks (error = 0) {}", traceTitle_);
    startAllChunks();
}

void VDDownloadFile::handleFileChunk(const std::shared_ptr<VDChunk> &chunk,
                                     std::optional<VDMD5Data::Digest> digest)
{
    // The cast turns a negative number into a huge one, so a single comparison refuses both ends
    // of the range.
    const std::uint64_t n = static_cast<std::uint64_t>(chunk->number);
    if (n >= chunksExpected_ || chunk->stage == VDChunkStageFailed)
        return;
    const std::uint64_t length = chunk->downloadedLength();
    // Without a manifest the last chunk runs to the size the server announced (which its
    // answers were found to agree with): a shorter one was cut on the way.
    const auto fileSize = static_cast<std::uint64_t>(bytesExpected());
    // The length comes from the manifest if there is one. Otherwise it is a full chunk, or for the
    // last chunk what remains: 2,500,000 - 2 * 1,048,576 = 402,848 bytes. The min keeps the
    // unsigned subtraction from wrapping below zero.
    std::uint64_t expected = md5Data_                   ? md5Data_->sizeOfChunk(n)
                             : n + 1 == chunksExpected_ ? fileSize - std::min(fileSize, n * chunkSize_)
                                                        : chunkSize_;
    // An empty body is never good, even if nothing was expected. With a manifest, a missing digest
    // counts as a mismatch.
    bool good = length > 0 && length == expected;
    if (good && md5Data_)
        good = digest && *digest == md5Data_->chunks()[n];
    if (good) {
        // Checked means good but not yet on disk. Only chunkWriterComplete moves it to Written,
        // the stage the join waits for.
        chunk->stage = VDChunkStageChecked;
        bytesReceived_ += length;
        auto writer = std::make_shared<VDChunkWriter>(chunk, savePath_, fileName_, modificationDate_,
                                                      weak_from_this(), runningMD5_, chunkBuffers_, inPlaceJoin_);
        writer->setBeforeWrite(environment_.beforeChunkWrite);
        chunkWriteQueue_->addOperation(writer);
        return;
    }
    VDLog(VDLogLevelDebug, "DLFile: MD5 failure on chunk {} {}", n, traceTitle_);
    // The result is dropped on purpose: taking the body out of the chunk discards the bad bytes.
    // The progress they had added is then taken back.
    chunk->takeDownloadedData();
    chunkUpdateProgress(-static_cast<std::int64_t>(length));
    // Failed checks and failed writes share this counter. The first three put the chunk back to
    // waiting, the fourth ends the download.
    if (++chunk->failures > 3) {
        chunk->stage = VDChunkStageFailed;
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorChecksum));
        return;
    }
    // Nothing is requested here. The waiting chunk is picked up again by startFileTaskQueue, which
    // drainedQueueCheck calls once the queues are empty.
    chunk->stage = VDChunkStageWaiting;
}

// The manifest's write also reports here and is ignored, as it has no place in the plan. The
// bounds test has to come before the pointer comparison, which indexes chunks_.
void VDDownloadFile::chunkWriterComplete(bool written, const std::shared_ptr<VDChunk> &chunk)
{
    if (isCancelled() || chunk->isMD5Chunk() || !hasChunkPlan_ ||
        static_cast<std::uint64_t>(chunk->number) >= chunks_.size() || chunks_[chunk->number] != chunk)
        return;
    if (written) {
        chunk->stage = VDChunkStageWritten;
        startJoiner();
        return;
    }
    VDLog(VDLogLevelDebug, "DLFile: I/O failure on chunk {} {}", chunk->number, traceTitle_);
    if (++chunk->failures > 3) {
        chunk->stage = VDChunkStageFailed;
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorWrite));
        return;
    }
    // A chunk that could not be written is fetched again like one that failed its check.
    chunk->stage = VDChunkStageWaiting;
}

void VDDownloadFile::startJoiner()
{
    // Called after the verifier and after every successful write, so it must be cheap and do
    // nothing once a join is queued.
    if (joinQueued_ || isCancelled() || chunks_.empty())
        return;
    // A written chunk stays written: each write looks on from the first that was not.
    while (firstNotWritten_ < chunks_.size() && chunks_[firstNotWritten_]->stage == VDChunkStageWritten)
        ++firstNotWritten_;
    // With chunks 0, 1 and 3 of four written, the cursor rests at 2; writing chunk 2 carries it to
    // 4 and lets the join through.
    if (firstNotWritten_ < chunks_.size())
        return;
    joinQueued_ = true;
    // Every writer is done: the join opens the files itself.
    inPlaceJoin_.reset();
    // The joiner works on another thread, so it gets the plan as values and need not read members
    // that belong to the main thread.
    VDChunkJoinPlan plan;
    plan.savePath = savePath_;
    plan.fileName = fileName_;
    plan.modificationDate = modificationDate_;
    plan.chunksExpected = chunksExpected_;
    plan.chunkSize = chunkSize_;
    plan.fileSize = static_cast<std::uint64_t>(bytesExpected());
    plan.md5 = md5Data_ ? md5Data_->fileMD5String() : std::string();
    plan.altMD5 = altMD5_;
    plan.chunksMatchManifest = md5Data_ != nullptr;
    plan.pauseAfterChunk = environment_.timings.joinPause;
    plan.folderLock = folderLock_;
    chunkWriteQueue_->addOperation(
        std::make_shared<VDChunkJoiner>(std::move(plan), weak_from_this(), runningMD5_));
}

void VDDownloadFile::chunkJoinerBegin()
{
    if (auto target = delegate())
        target->downloadVerify(*this);
}

void VDDownloadFile::chunkJoinerProgress(std::uint64_t chunkNumber)
{
    // Stored before the call, so a delegate that reads chunksJoined() in its callback sees the new
    // number.
    chunksJoined_ = chunkNumber;
    if (auto target = delegate())
        target->downloadVerifyProgress(*this);
}

void VDDownloadFile::chunkJoinerComplete(const VDChunkJoinResult &result)
{
    // The retry needs an error number from the disk, a manifest and an unused retry flag. Any
    // other result, good or bad, goes to the delegate as the end of the download.
    if (isCancelled())
        return;
    // A join stopped by the disk goes again once, from what the verifier keeps; a checksum
    // that does not hold is no better on a second download of the same bytes.
    if (!result.success && result.err != 0 && md5Data_ && !chunkJoinerFailureRetry_) {
        VDLog(VDLogLevelError, "DLFile: chunkJoinerComplete failure (activating verifier) {}", traceTitle_);
        // Set before planning again, so a second disk failure is reported instead of looping.
        chunkJoinerFailureRetry_ = true;
        chunks_.clear();
        hasChunkPlan_ = false;
        startAllChunks();
        return;
    }
    folderLock_.reset();
    if (auto target = delegate())
        target->downloadEnd(*this, result);
}

// An empty request queue does not mean the work is done: answers may still be hashing or waiting
// to be written, and either step can send a chunk back to waiting. A thread of its own polls until
// both queues are empty, so the main thread is not blocked.
void VDDownloadFile::drainedQueueCheck()
{
    if (isCancelled() || !hasChunkPlan_)
        return;
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    std::thread([self, checks = chunkCheckQueue_, writes = chunkWriteQueue_, cancelled = cancelled_,
                 poll = environment_.timings.drainedQueuePoll] {
        Platform::useAlternateSignalStack();
        // Sleeps before the first look, which gives answers just received time to reach the check
        // queue.
        do {
            std::this_thread::sleep_for(std::chrono::duration<double>(poll));
        } while ((checks->operationCount() > 0 || writes->operationCount() > 0) && !cancelled->load());
        Platform::MainQueue::async([self] {
            auto file = self.lock();
            if (!file || file->isCancelled() || !file->hasChunkPlan_)
                return;
            // A check that ended while the thread looked may have queued a write since.
            if (file->chunkCheckQueue_->operationCount() > 0 ||
                file->chunkWriteQueue_->operationCount() > 0) {
                file->drainedQueueCheck();
                return;
            }
            // The worst chunk decides: 0 failures leave nothing to repeat, 1 to 3 start the
            // requests again, and more end the download.
            unsigned most = 0;
            for (const auto &chunk : file->chunks_)
                most = std::max<unsigned>(most, chunk->failures);
            if (most == 0)
                return;
            if (most <= 3) {
                VDLog(VDLogLevelInfo, "DLFile: Chunk Failure detected! ({}) Calling startFileTaskQueue... {}",
                      most, file->traceTitle_);
                file->startFileTaskQueue();
            } else {
                VDLog(VDLogLevelInfo, "DLFile: Chunk Failure detected! No more retries available {}",
                      file->traceTitle_);
                file->downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorChecksum));
            }
        });
    }).detach();
}

// Progress and speed ----------------------------------------------------------------------

void VDDownloadFile::chunkUpdateProgress(std::int64_t delta)
{
    // A fall larger than the total stops at zero instead of wrapping: 500 bytes with a delta of
    // -800 give 0.
    if (delta < 0 && static_cast<std::uint64_t>(-delta) > bytesProgress_)
        bytesProgress_ = 0;
    else
        bytesProgress_ = static_cast<std::uint64_t>(static_cast<std::int64_t>(bytesProgress_) + delta);
    // Progress may run ahead of the accepted bytes by at most four chunks, as many as can be
    // requested at once. With 10 MiB accepted and chunks of 1 MiB it stops at 14 MiB.
    bytesProgress_ = std::min(bytesProgress_, bytesReceived_ + 4 * chunkSize_);
    // While paused, bytes that still arrive are counted but not reported.
    if (!chunkTaskQueue_->isSuspended())
        if (auto target = delegate())
            target->downloadProgress(*this);
}

void VDDownloadFile::resetProgSlices()
{
    startTime_ = environment_.clock->monotonicSeconds();
    // Every slot starts at the present moment and byte count with speed 0, so the first
    // measurements reach back to this reset and no further.
    progSlices_.fill(ProgSlice{startTime_, bytesProgress_, 0});
    progSlicesHead_ = 20;
    progSlicesTail_ = 0;
}

double VDDownloadFile::speedInBytesPerSecond()
{
    // Each call uses up a slot of the ring, so how often it is called sets the window: the tail is
    // 20 calls old once the ring has filled. From 4,000,000 bytes at 100 s to 14,000,000 at 120 s
    // gives 500,000 bytes per second.
    double now = environment_.clock->monotonicSeconds();
    const ProgSlice &tail = progSlices_[progSlicesTail_];
    double elapsed = now - tail.time;
    // Progress falls back after a failed check; a fall is no speed, not a huge one.
    double speed = bytesProgress_ > tail.bytes && elapsed > 0
                       ? static_cast<double>(bytesProgress_ - tail.bytes) / elapsed
                       : 0;
    progSlices_[progSlicesHead_] = {now, bytesProgress_, speed};
    progSlicesHead_ = (progSlicesHead_ + 1) % 21;
    progSlicesTail_ = (progSlicesTail_ + 1) % 21;
    double sum = 0;
    int nonZero = 0;
    // Averages only the slots with a speed: three measurements of 300, 400 and 500 give 400, not a
    // 21st of their sum. With none, the divisor of 1 avoids dividing by zero.
    for (const auto &slice : progSlices_) {
        sum += slice.speed;
        nonZero += slice.speed != 0;
    }
    return sum / std::max(nonZero, 1);
}

// Owner's controls ------------------------------------------------------------------------

void VDDownloadFile::pause()
{
    VDLog(VDLogLevelDebug, "DLFile: pausing {} tasks (ops: {} task, {} write) {}",
          redirectedURL_.empty() ? 0 : environment_.transport->countOfDataTasksBasedOnURL(redirectedURL_),
          chunkTaskQueue_->operationCount(), chunkWriteQueue_->operationCount(), traceTitle_);
    // Suspends without setting the cancelled flag, so queued work keeps its place for resume().
    chunkTaskQueue_->setSuspended(true);
    chunkCheckQueue_->setSuspended(true);
    chunkWriteQueue_->setSuspended(true);
}

void VDDownloadFile::resume()
{
    VDLog(VDLogLevelDebug, "DLFile: resuming {} tasks (ops: {} task, {} write) {}",
          redirectedURL_.empty() ? 0 : environment_.transport->countOfDataTasksBasedOnURL(redirectedURL_),
          chunkTaskQueue_->operationCount(), chunkWriteQueue_->operationCount(), traceTitle_);
    chunkTaskQueue_->setSuspended(false);
    chunkCheckQueue_->setSuspended(false);
    chunkWriteQueue_->setSuspended(false);
    // Time spent paused would otherwise count as elapsed and drag the speed down.
    if (hasChunkPlan_)
        resetProgSlices();
}

void VDDownloadFile::halt(const char *what)
{
    VDLog(VDLogLevelDebug, "DLFile: {} {} tasks (ops: {} task, {} write) {}", what,
          redirectedURL_.empty() ? 0 : environment_.transport->countOfDataTasksBasedOnURL(redirectedURL_),
          chunkTaskQueue_->operationCount(), chunkWriteQueue_->operationCount(), traceTitle_);
    // The flag goes first, so that any handler reached while the requests and queues are being
    // cancelled already sees the end and starts nothing new.
    cancelled_->store(true);
    if (!redirectedURL_.empty()) {
        environment_.transport->cancelAllDataTasksBasedOnURL(redirectedURL_);
        // The manifest is requested under the file's address plus ".md5", so its requests need a
        // cancel of their own.
        environment_.transport->cancelAllDataTasksBasedOnURL(
            DownloadURL(redirectedURL_).appendingPathExtension("md5"));
    }
    chunkTaskQueue_->cancelAllOperations();
    chunkCheckQueue_->cancelAllOperations();
    chunkWriteQueue_->cancelAllOperations();
    // As in the destructor, the queues are released only after the cancel, so a paused download
    // can empty them.
    chunkTaskQueue_->setSuspended(false);
    chunkCheckQueue_->setSuspended(false);
    chunkWriteQueue_->setSuspended(false);
}

// Needs fileName_ to be set, as the lock is for that name in the save folder. On failure
// folderLock_ stays null, which keeps downloadFailedWithError from removing a folder this download
// does not hold.
bool VDDownloadFile::holdChunkFolder()
{
    ChunkFolderLock::Outcome outcome;
    folderLock_ = ChunkFolderLock::take(savePath_, fileName_, outcome);
    if (folderLock_)
        return true;
    if (outcome == ChunkFolderLock::Outcome::Busy) {
        VDLog(VDLogLevelError, "DLFile: {} is already being downloaded into {} {}", VDOutside(fileName_),
              VDOutside(savePath_), traceTitle_);
        downloadFailedWithError(downloadError(
            VDDownloadFileDomain, VDDownloadErrorBusy,
            fmt::format("Another download of the file “{}” into the same folder is under way.", fileName_)));
    } else if (outcome == ChunkFolderLock::Outcome::Linked) {
        // Looks up which path is the link, so that the message can name it relative to the save
        // folder.
        const auto link = ChunkStore::firstLink(savePath_, fileName_);
        VDLog(VDLogLevelError, "DLFile: {} is a link; the download does not follow it {}",
              VDOutside(link.string()), traceTitle_);
        downloadFailedWithError(downloadError(
            VDDownloadFileDomain, VDDownloadErrorLinked,
            fmt::format("“{}” in the download folder is a link, which the download does not follow. Remove "
                        "it and try again.",
                        link.lexically_relative(savePath_).string())));
    } else {
        downloadFailedWithError(downloadError(VDDownloadFileDomain, VDDownloadErrorWrite));
    }
    return false;
}

// Unlike kill(), it neither removes the folder nor tells the delegate.
void VDDownloadFile::close()
{
    halt("closing");
    folderLock_.reset();
}

void VDDownloadFile::kill()
{
    halt("killing");
    // Only what this download wrote: a finished file of the same name is not its own, nor
    // the folder of another download of that name.
    ChunkFolderLock::Outcome outcome;
    // A download stopped before it held the folder tries to take it now. If that fails, nothing is
    // deleted, but the delegate still hears of the kill.
    auto lock = folderLock_ ? folderLock_ : ChunkFolderLock::take(savePath_, fileName_, outcome);
    if (lock)
        ChunkStore::removeChunkFolder(savePath_, fileName_);
    folderLock_.reset();
    if (auto target = delegate())
        target->downloadKill(*this);
}

Platform::Error VDDownloadFile::tooLargeError(const std::string &announced) const
{
    return downloadError(VDDownloadFileDomain, VDDownloadErrorTooLarge,
                         fmt::format("The server announces {} bytes for “{}”, more than a download without a "
                                     "chunk list can take ({} bytes).",
                                     announced, fileName_, maximumChunkCount * defaultChunkSize));
}

void VDDownloadFile::downloadFailedWithError(const Platform::Error &error)
{
    // The first failure wins: halt() sets the flag tested here, so failures that follow from the
    // stop are not reported as well.
    if (isCancelled())
        return;
    // Verified chunks are the user's progress: a failure of the network or the server keeps
    // them, and the next try resumes. A download refused before it kept anything leaves
    // nothing behind.
    halt("stopping");
    // Removal needs the lock as well as an empty record of progress, and comes before the lock is
    // given up.
    if (folderLock_ && !ChunkStore::holdsProgress(savePath_, fileName_))
        ChunkStore::removeChunkFolder(savePath_, fileName_);
    folderLock_.reset();
    if (auto target = delegate())
        target->downloadKill(*this);
    // The delegate is locked afresh because it may have been destroyed during downloadKill. It
    // hears of the kill first, then the reason.
    if (auto target = delegate())
        target->downloadFailed(*this, error);
}

void VDDownloadFile::failSoon(const Platform::Error &error)
{
    std::weak_ptr<VDDownloadFile> self = weak_from_this();
    // The error is copied into the closure, since the caller's reference may be gone by the time
    // it runs. If the download is gone by then, nothing is reported.
    Platform::MainQueue::async([self, error] {
        if (auto file = self.lock())
            file->downloadFailedWithError(error);
    });
}

} // namespace Downloads
