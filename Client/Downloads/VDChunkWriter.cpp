#include "Client/Downloads/VDChunkWriter.hpp"

#include "Client/Downloads/SplicedWrite.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace Downloads {

namespace {

// Temporary file and rename: a reader never sees half a chunk. No fsync: a killed process
// loses nothing that reached the page cache, and on resume the verifier checks every chunk
// file again before keeping it.
bool writeReplacing(const std::filesystem::path &path, const std::string &bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".partial";
    int fd = ChunkStore::openUnlinked(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return false;
    if (!writeAllBytes(fd, bytes)) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return false;
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

VDChunkWriter::VDChunkWriter(std::shared_ptr<VDChunk> chunk, std::filesystem::path savePath,
                             std::string fileName, std::optional<Platform::Date> modDate,
                             std::weak_ptr<VDChunkStoreDelegate> delegate,
                             std::shared_ptr<VDRunningMD5> runningMD5,
                             std::shared_ptr<VDChunkBufferPool> buffers, std::shared_ptr<InPlaceJoin> join)
    : chunk_(std::move(chunk)), savePath_(std::move(savePath)), fileName_(std::move(fileName)),
      modificationDate_(modDate), delegate_(std::move(delegate)), runningMD5_(std::move(runningMD5)),
      buffers_(std::move(buffers)), join_(std::move(join))
{
}

void VDChunkWriter::main()
{
    if (beforeWrite_)
        beforeWrite_();
    // The body's room is given back only once the body is gone.
    VDPendingBytes::Ticket ticket = chunk_->takeTicket();
    std::string bytes = chunk_->takeDownloadedData();
    bool written = false;
    if (join_ && chunk_->isFileChunk()) {
        written = join_->writeChunk(static_cast<std::uint64_t>(chunk_->number), bytes);
    } else {
        std::error_code error;
        const auto folder = ChunkStore::chunkFolder(savePath_, fileName_);
        if (!folder.empty())
            std::filesystem::create_directories(folder, error);
        if (!folder.empty() && !error) {
            auto path = ChunkStore::chunkFile(savePath_, fileName_, chunk_->number);
            written = writeReplacing(path, bytes);
            if (written && modificationDate_)
                ChunkStore::setModificationDate(path, *modificationDate_);
        }
    }
    if (runningMD5_ && chunk_->isFileChunk()) {
        if (written)
            runningMD5_->chunkWritten(static_cast<std::uint64_t>(chunk_->number), std::move(bytes),
                                      std::move(ticket));
        else
            runningMD5_->chunkNotWritten(static_cast<std::uint64_t>(chunk_->number));
    }
    // What the hash did not keep serves the next answer.
    if (buffers_)
        buffers_->give(std::move(bytes));
    bytes = {};
    ticket.release();
    if (isCancelled())
        return;
    Platform::MainQueue::async([delegate = delegate_, chunk = chunk_, written] {
        if (auto target = delegate.lock())
            target->chunkWriterComplete(written, chunk);
    });
}

} // namespace Downloads
