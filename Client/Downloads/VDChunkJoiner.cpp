#include "Client/Downloads/VDChunkJoiner.hpp"

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/MD5Stream.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace Downloads {

namespace {

// Copies the whole input file to `at` in the output; the bytes copied, -1 on failure.
std::int64_t copyChunk(int in, int out, std::uint64_t at)
{
    loff_t offset = 0;
    loff_t target = static_cast<loff_t>(at);
    for (;;) {
        ssize_t n = ::copy_file_range(in, &offset, out, &target, 1 << 30, 0);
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
            ssize_t w = ::pwrite(out, buffer.data() + done, static_cast<std::size_t>(got - done),
                                 static_cast<off_t>(at) + offset + done);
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

// Feeds [from, to) of the file to the hash (to the file's end when `to` is none); the errno
// of a failed read, 0 when all went.
int hashRange(int fd, std::uint64_t from, std::optional<std::uint64_t> to, Encryption::MD5Stream &stream,
              std::vector<char> &buffer)
{
    for (std::uint64_t at = from; !to || at < *to;) {
        const std::uint64_t want = to ? std::min<std::uint64_t>(buffer.size(), *to - at) : buffer.size();
        ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return to ? EIO : 0;
        stream.update(Encryption::bytesOf(std::string_view(buffer.data(), static_cast<std::size_t>(got))));
        at += static_cast<std::uint64_t>(got);
    }
    return 0;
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
              "chunkJoiner: the manifest's whole-file MD5 {} contradicts its own chunks ({})",
              VDOutside(plan_.md5), VDOutside(plan_.fileName));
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
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error))) {
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    auto lock = plan_.folderLock;
    if (!lock) {
        ChunkFolderLock::Outcome outcome;
        lock = ChunkFolderLock::take(save, name, outcome);
        if (!lock) {
            VDLog(VDLogLevelError, "chunkJoiner: {} is being downloaded by another download",
                  VDOutside(name));
            result.err = VDChunkJoinerErrorSetup;
            return result;
        }
    }
    if (chunks == 0)
        return result;
    // Every chunk is in place in the join or in a file of its own. The record flags the
    // chunks in place; an older record says how many leading bytes are, and an older join
    // without one is in place as far as it goes. A leading chunk that still has its file
    // may be half copied: the file counts.
    struct stat joiningInfo {};
    const std::uint64_t length =
        ::lstat(joining.c_str(), &joiningInfo) == 0 ? static_cast<std::uint64_t>(joiningInfo.st_size) : 0;
    const auto recordPath = ChunkStore::joinRecordFile(save, name);
    const auto record = JoinRecord::read(recordPath);
    const bool recordFits = record && record->describes(plan_.fileSize, plan_.chunkSize, {}, false);
    const bool flagged = recordFits && record->chunksInPlace && record->chunksInPlace->size() == chunks;
    const std::uint64_t leading = !record ? length : recordFits ? std::min(record->bytesJoined, length) : 0;
    std::vector<bool> inPlace(chunks), hasFile(chunks);
    for (std::uint64_t n = 0; n < chunks; ++n) {
        hasFile[n] =
            ::access(ChunkStore::chunkFile(save, name, static_cast<std::int32_t>(n)).c_str(), R_OK) == 0;
        inPlace[n] = flagged ? (*record->chunksInPlace)[n] && chunkStart(n + 1) <= length
                             : !hasFile[n] && chunkStart(n + 1) <= leading;
        // A hole is no file; what is kept lets the next run fetch only what is missing.
        if (!inPlace[n] && !hasFile[n]) {
            VDLog(VDLogLevelError, "chunkJoiner missing chunk {} of {}", n, VDOutside(name));
            result.err = VDChunkJoinerErrorOpen;
            result.lastReadChunk = static_cast<std::int64_t>(n);
            return result;
        }
    }

    int out = ChunkStore::openUnlinked(joining, O_RDWR | O_CREAT, 0644);
    std::vector<char> buffer;
    try {
        buffer.resize(bufferSize);
    } catch (const std::bad_alloc &) {
        if (out >= 0)
            ::close(out);
        out = -1;
    }
    if (out < 0) {
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    JoinRecordWriter recordWriter(recordPath,
                                  {0, plan_.fileSize, plan_.chunkSize, plan_.modificationDate, inPlace});
    if (!recordWriter.valid()) {
        ::close(out);
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    result.joinedFilePath = joined.string();
    // The whole-file digest is of the join's bytes, this file's, the one that gets the name:
    // the leading chunks this run wrote were fed as they were written, each from the body
    // received and then compared with what this file holds at its place, or else read from
    // it, and the rest is read here. A chunk changed on disk before its comparison fails the
    // join (the next run fetches again what is wrong), one changed before its reading shows in
    // the digest; a change made to a chunk after that is not seen.
    Encryption::MD5Stream whole;
    VDRunningMD5::State fed = runningMD5_ ? runningMD5_->copyState(whole) : VDRunningMD5::State{};
    if (fed.changedOnDisk) {
        VDLog(VDLogLevelError, "chunkJoiner: the join of {} was changed on disk during the download",
              VDOutside(name));
        ::close(out);
        result.err = VDChunkJoinerErrorWrite;
        return result;
    }
    struct stat info {};
    if (fed.chunks > 0 && (::fstat(out, &info) != 0 || !fed.file ||
                           *fed.file != VDRunningMD5::FileIdentity{info.st_dev, info.st_ino})) {
        // Fed from another file than this one: none of it counts.
        whole = {};
        fed.chunks = 0;
    }
    const std::uint64_t alreadyHashed = fed.chunks;

    bool streamFailed = false;
    for (std::uint64_t n = 0; n < chunks && !isCancelled(); ++n) {
        result.lastReadChunk = static_cast<std::int64_t>(n);
        const auto path = ChunkStore::chunkFile(save, name, static_cast<std::int32_t>(n));
        if (hasFile[n] && !inPlace[n]) {
            int in = ChunkStore::openUnlinked(path, O_RDONLY);
            if (in < 0) {
                result.err = VDChunkJoinerErrorOpen;
                streamFailed = true;
                break;
            }
            struct stat chunkInfo {};
            const std::int64_t readCount =
                ::fstat(in, &chunkInfo) == 0 ? static_cast<std::int64_t>(chunkInfo.st_size) : -1;
            const std::int64_t writeCount = readCount < 0 ? 0 : copyChunk(in, out, chunkStart(n));
            ::close(in);
            if (readCount < 0 || writeCount < 0 || writeCount != readCount) {
                VDLog(VDLogLevelError, "chunkJoiner Error chunkNum = {} bytesRead = {} bytesWritten = {}", n,
                      readCount, writeCount);
                result.err = readCount < 0    ? VDChunkJoinerErrorRead
                             : writeCount < 0 ? VDChunkJoinerErrorWrite
                                              : VDChunkJoinerErrorShortWrite;
                streamFailed = true;
                break;
            }
            // The record says the chunk is in place before its file goes.
            if (!recordWriter.markInPlace(n)) {
                result.err = VDChunkJoinerErrorWrite;
                streamFailed = true;
                break;
            }
        }
        if (hasFile[n])
            std::filesystem::remove(path, error);
        const bool last = n + 1 == chunks;
        if (n >= alreadyHashed)
            if (int failure = hashRange(out, chunkStart(n),
                                        last ? std::nullopt : std::optional<std::uint64_t>(chunkStart(n + 1)),
                                        whole, buffer)) {
                result.err = VDChunkJoinerErrorRead;
                result.lastReadChunk = failure;
                streamFailed = true;
                break;
            }
        post([n](VDChunkStoreDelegate &d) { d.chunkJoinerProgress(n); });
        if (plan_.pauseAfterChunk > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(plan_.pauseAfterChunk));
    }
    if (::fstat(out, &info) == 0)
        result.joinedFileSize = static_cast<std::uint64_t>(info.st_size);
    if (::close(out) != 0 && !streamFailed) {
        result.err = VDChunkJoinerErrorWrite;
        streamFailed = true;
    }
    // Stopped or failed on the disk: the join in progress and the chunks not yet in it stay
    // for the next run.
    if (streamFailed || isCancelled())
        return result;

    result.resultingHash = Encryption::digestAsString(whole.finish());
    result.success = passes(result.resultingHash);
    // The name goes only to the file whose bytes were hashed, at the size planned.
    struct stat named {};
    if (result.success &&
        (::lstat(joining.c_str(), &named) != 0 || named.st_dev != info.st_dev ||
         named.st_ino != info.st_ino ||
         (plan_.fileSize > 0 && static_cast<std::uint64_t>(named.st_size) != plan_.fileSize))) {
        VDLog(VDLogLevelError, "chunkJoiner: the join of {} is not the file it wrote", VDOutside(name));
        result.success = false;
        result.err = VDChunkJoinerErrorWrite;
        return result;
    }
    if (result.success) {
        if (plan_.modificationDate)
            ChunkStore::setModificationDate(joining, *plan_.modificationDate);
        if (::rename(joining.c_str(), joined.c_str()) != 0) {
            VDLog(VDLogLevelError, "chunkJoiner could not name {}: {}", VDOutside(joined.string()),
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
