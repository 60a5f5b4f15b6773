/*
 * Takes an exclusive flock on a file opened for that purpose and hands the descriptor to an object
 * that closes it on destruction. Both public entries run the same routine and differ only in
 * whether it waits.
 */
#include "Platform/Storage/FileLock.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

Result<std::unique_ptr<FileLock>> FileLock::acquire(const std::filesystem::path &path)
{
    return lock(path, true);
}

Result<std::unique_ptr<FileLock>> FileLock::tryAcquire(const std::filesystem::path &path)
{
    return lock(path, false);
}

Result<std::unique_ptr<FileLock>> FileLock::lock(const std::filesystem::path &path, bool wait)
{
    auto failure = [&path](int code) {
        Dictionary info{{"path", Value(path.string())}, {"errno", Value(code)}};
        return Error{"FileLock", code, "Cannot lock \u201c" + path.string() + "\u201d: " + std::strerror(code), info};
    };
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return failure(errno);
    // A signal can interrupt a waiting flock; EINTR is no failure, so the call is made again.
    while (flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        // Kept before close, which may overwrite errno.
        int code = errno;
        // Success with a null pointer, so callers of tryAcquire must test the result and then the
        // pointer.
        if (code == EWOULDBLOCK) {
            ::close(fd);
            return std::unique_ptr<FileLock>();
        }
        ::close(fd);
        return failure(code);
    }
    return std::unique_ptr<FileLock>(new FileLock(fd));
}

FileLock::~FileLock()
{
    // Closing the only descriptor releases the lock.
    ::close(fd_);
}

} // namespace Platform
