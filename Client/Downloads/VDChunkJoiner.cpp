#include "Client/Downloads/VDChunkJoiner.hpp"

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <fcntl.h>
#include <future>
#include <openssl/evp.h>
#include <sys/stat.h>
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

} // namespace

VDChunkJoiner::VDChunkJoiner(std::filesystem::path savePath, std::string fileName,
                             std::optional<Platform::Date> modDate, std::uint64_t chunksExpected,
                             std::string md5, std::string altMD5,
                             std::weak_ptr<VDChunkStoreDelegate> delegate,
                             std::shared_ptr<VDRunningMD5> runningMD5)
    : savePath_(std::move(savePath)), fileName_(std::move(fileName)), modificationDate_(modDate),
      chunksExpected_(chunksExpected), md5_(std::move(md5)), altMD5_(std::move(altMD5)),
      delegate_(std::move(delegate)), runningMD5_(std::move(runningMD5))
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

VDChunkJoinResult VDChunkJoiner::join()
{
    VDChunkJoinResult result;
    result.md5 = md5_;
    result.altMD5 = altMD5_;
    post([](VDChunkStoreDelegate &d) { d.chunkJoinerBegin(); });

    const auto folder = ChunkStore::chunkFolder(savePath_, fileName_);
    const auto joined = ChunkStore::joinedFile(savePath_, fileName_);
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        result.err = VDChunkJoinerErrorSetup;
        return result;
    }
    // Every chunk must be there before any is consumed: a join with a hole is no file, and
    // the chunks kept let the next run fetch only what is missing.
    for (std::uint64_t n = 0; n < chunksExpected_; ++n) {
        auto path = ChunkStore::chunkFile(savePath_, fileName_, static_cast<std::int32_t>(n));
        if (::access(path.c_str(), R_OK) != 0) {
            VDLog(VDLogLevelError, "chunkJoiner missing chunk {} of {}", n, fileName_);
            result.err = VDChunkJoinerErrorOpen;
            result.lastReadChunk = static_cast<std::int64_t>(n);
            std::filesystem::remove(joined, error);
            return result;
        }
    }

    int out = ::open(joined.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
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
    result.joinedFilePath = joined.string();
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    const std::uint64_t alreadyHashed = runningMD5_ ? runningMD5_->copyState(context.get()) : 0;

    bool streamFailed = chunksExpected_ == 0;
    for (std::uint64_t n = 0; n < chunksExpected_ && !isCancelled(); ++n) {
        result.lastReadChunk = static_cast<std::int64_t>(n);
        auto path = ChunkStore::chunkFile(savePath_, fileName_, static_cast<std::int32_t>(n));
        int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            result.err = VDChunkJoinerErrorOpen;
            streamFailed = true;
            break;
        }
        // The copy runs in the kernel on a second thread while this one hashes the same
        // bytes, so a join takes about as long as hashing the file.
        auto copy = std::async(std::launch::async, [in, out] { return copyChunk(in, out); });
        std::int64_t readCount = 0;
        struct stat chunkInfo {};
        if (n < alreadyHashed)
            readCount = ::fstat(in, &chunkInfo) == 0 ? static_cast<std::int64_t>(chunkInfo.st_size) : -errno;
        while (n >= alreadyHashed) {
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
        const std::int64_t writeCount = copy.get();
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
            break;
        }
        std::filesystem::remove(path, error);
        post([n](VDChunkStoreDelegate &d) { d.chunkJoinerProgress(n); });
    }
    ::close(out);

    if (streamFailed) {
        std::filesystem::remove(joined, error);
        return result;
    }
    struct stat info;
    if (::stat(joined.c_str(), &info) == 0) {
        result.joinedFileSize = static_cast<std::uint64_t>(info.st_size);
        if (modificationDate_)
            ChunkStore::setModificationDate(joined, *modificationDate_);
    }
    Encryption::Digest digest;
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    result.resultingHash = Encryption::digestAsString(digest);
    if (!isCancelled()) {
        const std::string &expected = !md5_.empty() ? md5_ : altMD5_;
        // Without any expected checksum the file is unverified and is not handed on.
        result.success = result.err == 0 && !expected.empty() && result.resultingHash == expected;
        if (!result.success)
            std::filesystem::remove(joined, error);
    }
    std::filesystem::remove_all(folder, error);
    return result;
}

void VDChunkJoiner::main()
{
    VDChunkJoinResult result = join();
    post([result](VDChunkStoreDelegate &d) { d.chunkJoinerComplete(result); });
}

} // namespace Downloads
