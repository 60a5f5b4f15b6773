#pragma once
// The on-disk layout of a download in its save folder S for file name N: the chunk folder
// S/N.dl with the join in progress N.joining (each chunk written in place there) and its
// record N.joined, files of single chunks (N.0, N.1, ...; left by older runs), the manifest
// copy N.md5, the lock N.lock, and the joined file S/N.
// Also the results the chunk jobs hand back to their download file. N must be one plain path component: for
// any other name every path below is empty, so nothing outside S is ever created or deleted.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Downloads {

class VDChunk;

namespace ChunkStore {

// Not empty, not starting with '.', no '/' and no NUL: a name that stays inside S.
bool isPlainName(const std::string &fileName);
// The longest name the layout can hold on a file system whose names take up to 255 bytes.
bool fitsLayout(const std::string &fileName);

std::filesystem::path chunkFolder(const std::filesystem::path &savePath, const std::string &fileName);
std::filesystem::path chunkFile(const std::filesystem::path &savePath, const std::string &fileName,
                                std::int32_t number);
std::filesystem::path joinedFile(const std::filesystem::path &savePath, const std::string &fileName);
// The joined bytes so far; renamed to the joined file once they pass the check.
std::filesystem::path joiningFile(const std::filesystem::path &savePath, const std::string &fileName);
// How many bytes of the join in progress are known good (see JoinRecord).
std::filesystem::path joinRecordFile(const std::filesystem::path &savePath, const std::string &fileName);
// Held locked by the one download of N at a time (see ChunkFolderLock).
std::filesystem::path lockFile(const std::filesystem::path &savePath, const std::string &fileName);
// Opens a file of a chunk folder, `path` being S/N.dl/<file>, following no link: neither N.dl
// nor the file may be a symbolic link, nor the file have a second name (a link planted there
// would have the download write, or read, wherever it leads; O_TRUNC truncates only a file
// that passed). -1 with errno set (ELOOP or ENOTDIR for a symbolic link, EMLINK for a second
// name) on failure.
int openUnlinked(const std::filesystem::path &path, int flags, mode_t mode = 0);
// S/N.dl when it is a symbolic link, else the first entry in it that is a symbolic link or a
// file with a second name; empty when none is.
std::filesystem::path firstLink(const std::filesystem::path &savePath, const std::string &fileName);
// Whether S/N.dl holds anything of a download's progress: anything but its lock, an empty join
// and a join record with no chunk in place.
bool holdsProgress(const std::filesystem::path &savePath, const std::string &fileName);
// Deletes S/N.dl with everything in it; false when there was nothing to delete.
bool removeChunkFolder(const std::filesystem::path &savePath, const std::string &fileName);

// Lower-case hex MD5 of a file's bytes (of `length` bytes from `offset`); nullopt when they
// cannot all be read.
std::optional<std::string> md5OfFile(const std::filesystem::path &path, std::uint64_t offset = 0,
                                     std::uint64_t length = UINT64_MAX);
// Sets the modification time (Linux keeps no settable creation date).
bool setModificationDate(const std::filesystem::path &path, const Platform::Date &date);
std::optional<Platform::Date> modificationDate(const std::filesystem::path &path);

} // namespace ChunkStore

// What a join did; every field always set.
struct VDChunkJoinResult {
    bool success = false;
    std::string joinedFilePath;
    std::string md5;
    std::string altMD5;
    std::string resultingHash;
    std::uint64_t joinedFileSize = 0;
    std::int32_t err = 0;
    std::int64_t lastReadChunk = -1;

    // The result as the dictionary reports carry ("VDChunkJoinerSuccess", ...).
    Platform::Dictionary dictionary() const;
};

// The download file's side of the chunk jobs; every call arrives on the main thread.
class VDChunkStoreDelegate {
  public:
    virtual ~VDChunkStoreDelegate() = default;
    virtual void chunkWriterComplete(bool written, const std::shared_ptr<VDChunk> &chunk) = 0;
    virtual void chunkVerifierComplete(const std::vector<std::int32_t> &stages, std::uint64_t bytesKept) = 0;
    virtual void chunkJoinerBegin() = 0;
    virtual void chunkJoinerProgress(std::uint64_t chunkNumber) = 0;
    virtual void chunkJoinerComplete(const VDChunkJoinResult &result) = 0;
};

} // namespace Downloads
