#include "Client/Downloads/ChunkFolderLock.hpp"

#include "Client/Downloads/ChunkStore.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Downloads {

std::shared_ptr<ChunkFolderLock> ChunkFolderLock::take(const std::filesystem::path &savePath,
                                                       const std::string &fileName, Outcome &outcome)
{
    outcome = Outcome::Failed;
    const auto folder = ChunkStore::chunkFolder(savePath, fileName);
    if (folder.empty())
        return nullptr;
    const auto path = ChunkStore::lockFile(savePath, fileName);
    // The holder deletes the folder, lock file and all, when it is done: a lock taken on a
    // file no longer under that name guards nothing, so it is taken again on the new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!ChunkStore::firstLink(savePath, fileName).empty()) {
            outcome = Outcome::Linked;
            return nullptr;
        }
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        int fd = ChunkStore::openUnlinked(path, O_RDWR | O_CREAT, 0644);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            if (why == EWOULDBLOCK)
                outcome = Outcome::Busy;
            return nullptr;
        }
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
            held.st_ino == named.st_ino) {
            // One planted while the lock was being taken.
            if (!ChunkStore::firstLink(savePath, fileName).empty()) {
                ::close(fd);
                outcome = Outcome::Linked;
                return nullptr;
            }
            outcome = Outcome::Taken;
            return std::shared_ptr<ChunkFolderLock>(new ChunkFolderLock(fd));
        }
        ::close(fd);
    }
    return nullptr;
}

ChunkFolderLock::~ChunkFolderLock()
{
    ::close(fd_);
}

} // namespace Downloads
