#include "Client/Downloads/InPlaceJoin.hpp"

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/SplicedWrite.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Downloads {

InPlaceJoin::InPlaceJoin(Layout layout) : layout_(std::move(layout)) {}

InPlaceJoin::~InPlaceJoin()
{
    if (fd_ >= 0)
        ::close(fd_);
}

std::filesystem::path InPlaceJoin::joiningPath() const
{
    return ChunkStore::joiningFile(layout_.savePath, layout_.fileName);
}

bool InPlaceJoin::open()
{
    const auto folder = ChunkStore::chunkFolder(layout_.savePath, layout_.fileName);
    std::error_code error;
    if (folder.empty())
        return false;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    int fd = ChunkStore::openUnlinked(joiningPath(), O_RDWR | O_CREAT, 0644);
    if (fd < 0)
        return false;
    // Bytes past the end are an older file's.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || (static_cast<std::uint64_t>(info.st_size) > layout_.fileSize &&
                                    ::ftruncate(fd, static_cast<off_t>(layout_.fileSize)) != 0)) {
        ::close(fd);
        return false;
    }
    // The verifier left the record of what it kept in place for this file; anything else
    // starts with no chunk in place.
    const auto recordPath = ChunkStore::joinRecordFile(layout_.savePath, layout_.fileName);
    JoinRecord record{0, layout_.fileSize, layout_.chunkSize, layout_.modificationDate,
                      std::vector<bool>(layout_.chunksExpected, false)};
    if (auto kept = JoinRecord::read(recordPath);
        kept && kept->chunksInPlace && kept->chunksInPlace->size() == layout_.chunksExpected &&
        kept->describes(layout_.fileSize, layout_.chunkSize, layout_.modificationDate,
                        layout_.modificationDate.has_value()))
        record.chunksInPlace = std::move(kept->chunksInPlace);
    auto writer = std::make_unique<JoinRecordWriter>(recordPath, record);
    if (!writer->valid()) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    record_ = std::move(writer);
    opened_ = true;
    return true;
}

bool InPlaceJoin::writeChunk(std::uint64_t number, std::string_view bytes)
{
    if (number >= layout_.chunksExpected)
        return false;
    {
        std::lock_guard lock(mutex_);
        if (!opened_ && !open())
            return false;
    }
    const std::uint64_t offset = offsetOf(number);
    {
        // The file takes one write at a time anyway: the others wait here asleep, not spinning
        // on its lock in the kernel.
        std::lock_guard lock(writeMutex_);
        if (!writeAllBytesAt(fd_, bytes, offset))
            return false;
        // The file ends where its last chunk does.
        if (number + 1 == layout_.chunksExpected &&
            ::ftruncate(fd_, static_cast<off_t>(offset + bytes.size())) != 0)
            return false;
    }
    return record_->markInPlace(number);
}

} // namespace Downloads
