#include "Client/Downloads/ChunkStore.hpp"

#include "Client/Foundation/Encryption.hpp"

#include <cmath>
#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Downloads {

namespace ChunkStore {

std::filesystem::path chunkFolder(const std::filesystem::path &savePath, const std::string &fileName)
{
    return savePath / (fileName + ".dl");
}

std::filesystem::path chunkFile(const std::filesystem::path &savePath, const std::string &fileName,
                                std::int32_t number)
{
    return chunkFolder(savePath, fileName) /
           (number < 0 ? fileName + ".md5" : fileName + "." + std::to_string(number));
}

std::filesystem::path joinedFile(const std::filesystem::path &savePath, const std::string &fileName)
{
    return savePath / fileName;
}

std::optional<std::string> md5OfFile(const std::filesystem::path &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr);
    std::vector<unsigned char> buffer(1 << 20);
    bool ok = true;
    for (;;) {
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(n));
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
    double whole = std::floor(date.secondsSince1970);
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(whole);
    times[0].tv_nsec = times[1].tv_nsec = static_cast<long>((date.secondsSince1970 - whole) * 1e9);
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

std::optional<Platform::Date> modificationDate(const std::filesystem::path &path)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return Platform::Date{static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9};
}

} // namespace ChunkStore

Platform::Dictionary VDChunkJoinResult::dictionary() const
{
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
