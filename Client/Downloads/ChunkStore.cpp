/*
 * Maps a save folder and a file name to the paths of a download's files, and opens, inspects,
 * hashes and deletes what lies there. The chunk folder's path comes from chunkFolder, whose empty
 * result for an unfit name is passed on by the functions that build on it. openUnlinked refuses
 * links as it opens a file, and md5OfFile reads through it; firstLink looks for the same kinds of
 * link by name. No state is kept between calls, so each answer holds only for the moment the disk
 * was looked at.
 */
#include "Client/Downloads/ChunkStore.hpp"

#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Downloads {

namespace ChunkStore {

namespace {

// A file with a second name (a hard link) is another's file as well: writing it, or trusting
// what it holds, would reach wherever that name is.
bool hasOneName(const struct stat &info)
{
    // Directories are let through because their link count normally exceeds one. A file already
    // deleted but still open has a count of 0 and fails as well.
    return S_ISDIR(info.st_mode) || info.st_nlink == 1;
}

} // namespace

bool isPlainName(const std::string &fileName)
{
    // Refusing a leading dot also rules out "." and "..". A NUL would cut the name short once it
    // is passed to the system as a C string.
    return !fileName.empty() && fileName[0] != '.' && fileName.find('/') == std::string::npos &&
           fileName.find('\0') == std::string::npos;
}

bool fitsLayout(const std::string &fileName)
{
    // The longest entry is a chunk's temporary file, "N.<chunk number>.partial".
    constexpr std::size_t nameMax = 255;
    // sizeof counts the closing NUL, hence the - 1: the suffix is 19 bytes, so a name of 236 bytes
    // still fits and one of 237 does not.
    constexpr std::size_t longestSuffix = sizeof(".4294967295.partial") - 1;
    return fileName.size() + longestSuffix <= nameMax;
}

std::filesystem::path chunkFolder(const std::filesystem::path &savePath, const std::string &fileName)
{
    // An empty save path would otherwise give a path relative to the working directory.
    if (!isPlainName(fileName) || savePath.empty())
        return {};
    return savePath / (fileName + ".dl");
}

std::filesystem::path chunkFile(const std::filesystem::path &savePath, const std::string &fileName,
                                std::int32_t number)
{
    auto folder = chunkFolder(savePath, fileName);
    if (folder.empty())
        return {};
    // A negative number selects the manifest copy: -1 gives N.md5, while 3 gives N.3.
    return folder / (number < 0 ? fileName + ".md5" : fileName + "." + std::to_string(number));
}

std::filesystem::path joinedFile(const std::filesystem::path &savePath, const std::string &fileName)
{
    if (!isPlainName(fileName) || savePath.empty())
        return {};
    return savePath / fileName;
}

std::filesystem::path joiningFile(const std::filesystem::path &savePath, const std::string &fileName)
{
    auto folder = chunkFolder(savePath, fileName);
    // The empty path is returned as it is: appending to it would name a file in the working
    // directory.
    return folder.empty() ? folder : folder / (fileName + ".joining");
}

std::filesystem::path joinRecordFile(const std::filesystem::path &savePath, const std::string &fileName)
{
    auto folder = chunkFolder(savePath, fileName);
    return folder.empty() ? folder : folder / (fileName + ".joined");
}

std::filesystem::path lockFile(const std::filesystem::path &savePath, const std::string &fileName)
{
    auto folder = chunkFolder(savePath, fileName);
    return folder.empty() ? folder : folder / (fileName + ".lock");
}

int openUnlinked(const std::filesystem::path &path, int flags, mode_t mode)
{
    // The file is opened relative to this descriptor, so swapping the folder's name for a link in
    // between changes nothing. O_NOFOLLOW covers only the last component; links higher up in the
    // save path are still followed.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0)
        return -1;
    // Truncated only once it is known to be this folder's own file.
    int fd = ::openat(folder, path.filename().c_str(), (flags & ~O_TRUNC) | O_NOFOLLOW | O_CLOEXEC, mode);
    // Kept because the close calls below may overwrite errno.
    int why = errno;
    ::close(folder);
    struct stat info {};
    // The check is made on the open descriptor, not the name, so it describes the very file the
    // caller gets. A failed fstat is reported as EMLINK too.
    if (fd >= 0 && (::fstat(fd, &info) != 0 || !hasOneName(info))) {
        ::close(fd);
        fd = -1;
        why = EMLINK;
    } else if (fd >= 0 && (flags & O_TRUNC) && ::ftruncate(fd, 0) != 0) {
        why = errno;
        ::close(fd);
        fd = -1;
    }
    errno = why;
    return fd;
}

std::filesystem::path firstLink(const std::filesystem::path &savePath, const std::string &fileName)
{
    const auto folder = chunkFolder(savePath, fileName);
    std::error_code error;
    if (folder.empty())
        return {};
    // Tested before the listing, since directory_iterator would follow a linked folder and list
    // its target.
    if (std::filesystem::is_symlink(folder, error))
        return folder;
    // Only the folder's direct entries are looked at. A folder that is missing or cannot be listed
    // ends the loop at once and gives the empty path, just as one without links does.
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0 && (S_ISLNK(info.st_mode) || !hasOneName(info)))
            return it->path();
    }
    return {};
}

bool holdsProgress(const std::filesystem::path &savePath, const std::string &fileName)
{
    const auto folder = chunkFolder(savePath, fileName);
    std::error_code error;
    // symlink_status does not follow links, so a link in the folder's place counts as no progress,
    // as does a missing folder.
    if (folder.empty() || !std::filesystem::is_directory(std::filesystem::symlink_status(folder, error)))
        return false;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const auto &path = it->path();
        if (path == lockFile(savePath, fileName))
            continue;
        if (path == joiningFile(savePath, fileName) && it->is_regular_file(error) &&
            it->file_size(error) == 0 && !error)
            continue;
        if (path == joinRecordFile(savePath, fileName)) {
            const auto record = JoinRecord::read(path);
            const auto flagged = [](const std::vector<bool> &flags) {
                return std::find(flags.begin(), flags.end(), true) != flags.end();
            };
            // A record that cannot be read counts as progress. With bytesJoined at 0, flags
            // {false, false} are passed over, but {false, true} mean a chunk is already in place
            // beyond the joined start.
            if (record && record->bytesJoined == 0 &&
                (!record->chunksInPlace || !flagged(*record->chunksInPlace)))
                continue;
        }
        // One entry not passed over above is enough, even a lone N.md5.
        return true;
    }
    // What cannot be read through is kept.
    return static_cast<bool>(error);
}

bool removeChunkFolder(const std::filesystem::path &savePath, const std::string &fileName)
{
    auto folder = chunkFolder(savePath, fileName);
    struct stat info {};
    // lstat sees a link itself, so even a dangling one goes on to the removal. The result is also
    // false when the removal was not complete.
    return !folder.empty() && ::lstat(folder.c_str(), &info) == 0 &&
           Platform::TreeRemoval::remove(folder).complete();
}

std::optional<std::string> md5OfFile(const std::filesystem::path &path, std::uint64_t offset,
                                     std::uint64_t length)
{
    int fd = openUnlinked(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<unsigned char> buffer(1 << 20);
    // The default length means "to the end of the file", where reaching the end is success. With a
    // length given, an earlier end makes the result nullopt.
    const bool toEnd = length == UINT64_MAX;
    bool ok = true;
    for (std::uint64_t done = 0; done < length;) {
        // For 1,500,000 bytes the first read asks for 1,048,576 and, if that is filled, the next
        // for 451,424. A short read only advances done by what arrived, and the loop goes on from
        // there.
        ssize_t n = ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), length - done),
                            static_cast<off_t>(offset + done));
        if (n == 0) {
            ok = toEnd;
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
        done += static_cast<std::uint64_t>(n);
    }
    ::close(fd);
    if (!ok)
        return std::nullopt;
    Encryption::Digest digest;
    EVP_DigestFinal_ex(context.get(), digest.data(), nullptr);
    return Encryption::digestAsString(digest);
}

bool setModificationDate(const std::filesystem::path &path, const Platform::Date &date)
{
    // Rounding down keeps the nanoseconds from going negative before 1970: -1.25 becomes -2 s plus
    // 750,000,000 ns.
    double whole = std::floor(date.secondsSince1970);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((date.secondsSince1970 - whole) * 1e9);
    // Changes a link's own time rather than its target's, whereas modificationDate follows links.
    return ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

std::optional<Platform::Date> modificationDate(const std::filesystem::path &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    // A double near 1.7 billion seconds has steps of about 0.24 µs, so compare times read here
    // with a tolerance, not to the nanosecond.
    return Platform::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
}

} // namespace ChunkStore

Platform::Dictionary VDChunkJoinResult::dictionary() const
{
    // A result left at its defaults still yields every key, with error 0 and last chunk -1, so
    // readers must go by the success entry and not by a zero error.
    return {{"VDChunkJoinerSuccess", Platform::Value(success)},
            {"VDChunkJoinerJoinedFilePath", Platform::Value(joinedFilePath)},
            {"VDChunkJoinerMD5", Platform::Value(md5)},
            {"VDChunkJoinerAltMD5", Platform::Value(altMD5)},
            {"VDChunkJoinerResultingHash", Platform::Value(resultingHash)},
            {"VDChunkJoinerJoinedFileSize", Platform::Value(joinedFileSize)},
            {"VDChunkJoinerErr", Platform::Value(err)},
            {"VDChunkJoinerLastReadChunk", Platform::Value(static_cast<long long>(lastReadChunk))}};
}

} // namespace Downloads
