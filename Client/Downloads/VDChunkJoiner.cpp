#include "Client/Downloads/VDChunkJoiner.hpp"

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Downloads {

namespace {

// Appends the whole input file at the output's position; the bytes copied, -1 on failure.
std::int64_t copyChunk(int in, int out)
{
    loff_t offset = 0;
    for (;;) {
        ssize_t n = ::copy_file_range(in, &offset, out, nullptr, 1 << 30, 0);
        if (n > 0)
            continue;
        if (n == 0)
            return offset;
        if (errno == EINTR)
            continue;
        if (offset == 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP))
            break;
        return -1;
    }
    // No in-kernel copy between these files: copy through a buffer.
    std::vector<char> buffer(1 << 20);
    for (;;) {
        ssize_t got = ::pread(in, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            return offset;
        for (ssize_t done = 0; done < got;) {
            ssize_t w = ::write(out, buffer.data() + done, static_cast<std::size_t>(got - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                return -1;
            done += w;
        }
        offset += got;
    }
}

bool sameHex(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Feeds [0, length) of the file to the hash; false on a read error.
bool hashPrefix(int fd, std::uint64_t length, EVP_MD_CTX *context, std::vector<char> &buffer)
{
    for (std::uint64_t at = 0; at < length;) {
        ssize_t got = ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), length - at),
                              static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
    }
    return true;
}

} // namespace

VDChunkJoiner::VDChunkJoiner(VDChunkJoinPlan plan, std::weak_ptr<VDChunkStoreDelegate> delegate,
                             std::shared_ptr<VDRunningMD5> runningMD5)
    : plan_(std::move(plan)), delegate_(std::move(delegate)), runningMD5_(std::move(runningMD5))
{
}

void VDChunkJoiner::post(std::function<void(VDChunkStoreDelegate &)> call)
{
    if (isCancelled())
        return;
    Platform::MainQueue::async([delegate = delegate_, call = std::move(call)] {
        if (auto target = delegate.lock())
            call(*target);
    });
}

std::uint64_t VDChunkJoiner::chunkStart(std::uint64_t number) const
{
    return number >= plan_.chunksExpected ? plan_.fileSize
                                          : std::min(number * plan_.chunkSize, plan_.fileSize);
}

bool VDChunkJoiner::passes(const std::string &hash) const
{
    bool manifestCounts = !plan_.md5.empty();
    if (manifestCounts && !sameHex(hash, plan_.md5) && plan_.chunksMatchManifest) {
        VDLog(VDLogLevelError,
              "chunkJoiner: the manifest's whole-file MD5 {} contradicts its own chunks ({})", plan_.md5,
              plan_.fileName);
        manifestCounts = false;
    }
    // Without any expected checksum the file is unverified and is not handed on.
    if (!manifestCounts && plan_.altMD5.empty())
        return false;
    return (!manifestCounts || sameHex(hash, plan_.md5)) &&
           (plan_.altMD5.empty() || sameHex(hash, plan_.altMD5));
}

VDChunkJoinResult VDChunkJoiner::join()
{
    VDChunkJoinResult result;
    result.md5 = plan_.md5;
    result.altMD5 = plan_.altMD5;
    post([](VDChunkStoreDelegate &d) { d.chunkJoinerBegin(); });

    const auto &save = plan_.savePath;
    const auto &name = plan_.fileName;
    const std::uint64_t chunks = plan_.chunksExpected;
    const auto folder = ChunkStore::chunkFolder(save, name);
    const auto joining = ChunkStore::joiningFile(save, name);
    const auto joined = ChunkStore::joinedFile(save, name);
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) {
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    auto lock = plan_.folderLock;
    if (!lock) {
        ChunkFolderLock::Outcome outcome;
        lock = ChunkFolderLock::take(save, name, outcome);
        if (!lock) {
            VDLog(VDLogLevelError, "chunkJoiner: {} is being downloaded by another download", name);
            result.err = VDChunkJoinerErrorSetup;
            return result;
        }
    }
    if (chunks == 0)
        return result;
    // The chunk files still on disk are a tail of the file; what comes before them was joined
    // by an earlier run and must be in the join in progress. A hole is no file, and what is
    // kept lets the next run fetch only what is missing.
    std::uint64_t first = chunks;
    while (first > 0 &&
           ::access(ChunkStore::chunkFile(save, name, static_cast<std::int32_t>(first - 1)).c_str(), R_OK) ==
               0)
        --first;
    const std::uint64_t keep = chunkStart(first);
    struct stat joiningInfo {};
    std::uint64_t joinedBefore =
        ::stat(joining.c_str(), &joiningInfo) == 0 ? static_cast<std::uint64_t>(joiningInfo.st_size) : 0;
    // Past what the record says, the join's bytes may be half a copy.
    const auto recordPath = ChunkStore::joinRecordFile(save, name);
    if (auto record = JoinRecord::read(recordPath))
        joinedBefore = record->describes(plan_.fileSize, plan_.chunkSize, {}, false)
                           ? std::min(record->bytesJoined, joinedBefore)
                           : 0;
    if (joinedBefore < keep) {
        VDLog(VDLogLevelError, "chunkJoiner missing chunk {} of {}", first - 1, name);
        result.err = VDChunkJoinerErrorOpen;
        result.lastReadChunk = static_cast<std::int64_t>(first - 1);
        return result;
    }

    int out = ::open(joining.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    std::vector<char> buffer;
    try {
        buffer.resize(bufferSize);
    } catch (const std::bad_alloc &) {
        if (out >= 0)
            ::close(out);
        out = -1;
    }
    // Only a join that has more than it keeps is cut: cutting a file to nothing makes ext4
    // write the whole join out at close.
    struct stat outInfo {};
    if (out < 0 || ::fstat(out, &outInfo) != 0 ||
        (static_cast<std::uint64_t>(outInfo.st_size) != keep &&
         ::ftruncate(out, static_cast<off_t>(keep)) != 0) ||
        ::lseek(out, static_cast<off_t>(keep), SEEK_SET) < 0) {
        if (out >= 0)
            ::close(out);
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    JoinRecordWriter record(recordPath, {keep, plan_.fileSize, plan_.chunkSize, plan_.modificationDate});
    if (!record.valid()) {
        ::close(out);
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    result.joinedFilePath = joined.string();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    // The running hash covers chunks written by this run from chunk 0; after an earlier
    // run's join the bytes already joined are hashed from the join itself.
    std::uint64_t alreadyHashed = 0;
    if (first == 0 && runningMD5_)
        alreadyHashed = runningMD5_->copyState(context.get());
    bool streamFailed = false;
    if (first > 0 && !hashPrefix(out, keep, context.get(), buffer)) {
        result.err = VDChunkJoinerErrorRead;
        streamFailed = true;
    }

    std::uint64_t position = keep;
    for (std::uint64_t n = first; n < chunks && !streamFailed && !isCancelled(); ++n) {
        result.lastReadChunk = static_cast<std::int64_t>(n);
        auto path = ChunkStore::chunkFile(save, name, static_cast<std::int32_t>(n));
        int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            result.err = VDChunkJoinerErrorOpen;
            streamFailed = true;
            break;
        }
        // A chunk still to hash is copied in the kernel on a second thread while this one
        // hashes the same bytes; one already hashed is only copied.
        const bool hashing = n >= alreadyHashed;
        std::future<std::int64_t> copy;
        if (hashing)
            copy = std::async(std::launch::async, [in, out] { return copyChunk(in, out); });
        std::int64_t readCount = 0;
        struct stat chunkInfo {};
        if (!hashing)
            readCount = ::fstat(in, &chunkInfo) == 0 ? static_cast<std::int64_t>(chunkInfo.st_size) : -errno;
        while (hashing) {
            ssize_t got = ::pread(in, buffer.data(), buffer.size(), static_cast<off_t>(readCount));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                readCount = -errno;
                break;
            }
            if (got == 0)
                break;
            EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got));
            readCount += got;
        }
        const std::int64_t writeCount = hashing ? copy.get() : copyChunk(in, out);
        ::close(in);
        if (readCount < 0) {
            VDLog(VDLogLevelError, "chunkJoiner Error chunkNum = {} bytesRead = -1 bytesWritten = {}", n,
                  writeCount);
            result.err = VDChunkJoinerErrorRead;
            result.lastReadChunk = -readCount;
            streamFailed = true;
            break;
        }
        if (writeCount < 0) {
            result.err = VDChunkJoinerErrorWrite;
            streamFailed = true;
            break;
        }
        if (writeCount != readCount) {
            result.err = VDChunkJoinerErrorShortWrite;
            streamFailed = true;
            break;
        }
        position += static_cast<std::uint64_t>(writeCount);
        // The record on the disk says the chunk is joined before the chunk goes; the last
        // chunks go with the folder once the file has its name.
        if (n + 1 < chunks) {
            if (!record.setBytesJoined(position) || !record.sync()) {
                result.err = VDChunkJoinerErrorWrite;
                streamFailed = true;
                break;
            }
            std::filesystem::remove(path, error);
        }
        post([n](VDChunkStoreDelegate &d) { d.chunkJoinerProgress(n); });
        if (plan_.pauseAfterChunk > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(plan_.pauseAfterChunk));
    }
    struct stat info {};
    if (::fstat(out, &info) == 0)
        result.joinedFileSize = static_cast<std::uint64_t>(info.st_size);
    if (::close(out) != 0 && !streamFailed) {
        result.err = VDChunkJoinerErrorWrite;
        streamFailed = true;
    }
    // Stopped or failed on the disk: the join in progress and the chunks not yet joined stay
    // for the next run.
    if (streamFailed || isCancelled())
        return result;

    Encryption::Digest digest;
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    result.resultingHash = Encryption::digestAsString(digest);
    result.success = passes(result.resultingHash);
    // The name goes only to the file this join wrote, whole: the bytes hashed are the
    // bytes in it.
    struct stat named {};
    if (result.success &&
        (::stat(joining.c_str(), &named) != 0 || named.st_dev != info.st_dev || named.st_ino != info.st_ino ||
         (plan_.fileSize > 0 && static_cast<std::uint64_t>(named.st_size) != plan_.fileSize))) {
        VDLog(VDLogLevelError, "chunkJoiner: the join of {} is not the file it wrote", name);
        result.success = false;
        result.err = VDChunkJoinerErrorWrite;
        return result;
    }
    if (result.success) {
        if (plan_.modificationDate)
            ChunkStore::setModificationDate(joining, *plan_.modificationDate);
        if (::rename(joining.c_str(), joined.c_str()) != 0) {
            VDLog(VDLogLevelError, "chunkJoiner could not name {}: {}", joined.string(),
                  std::strerror(errno));
            result.success = false;
            result.err = VDChunkJoinerErrorWrite;
            return result;
        }
    }
    // Checked either way: every chunk went into the join, so the folder has served.
    ChunkStore::removeChunkFolder(save, name);
    return result;
}

void VDChunkJoiner::main()
{
    VDChunkJoinResult result = join();
    post([result](VDChunkStoreDelegate &d) { d.chunkJoinerComplete(result); });
}

} // namespace Downloads
