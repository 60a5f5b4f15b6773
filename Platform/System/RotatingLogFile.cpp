#include "Platform/System/RotatingLogFile.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace Platform {

namespace {

fs::path numbered(const fs::path &path, int number)
{
    return fs::path(path.string() + "." + std::to_string(number));
}

} // namespace

RotatingLogFile::RotatingLogFile(fs::path path, std::uintmax_t maximumBytes, int keptFiles)
    : path_(std::move(path)), maximumBytes_(maximumBytes), keptFiles_(keptFiles < 0 ? 0 : keptFiles)
{
}

void RotatingLogFile::rotate() const
{
    std::error_code ignored;
    if (keptFiles_ == 0) {
        fs::remove(path_, ignored);
        return;
    }
    fs::remove(numbered(path_, keptFiles_), ignored);
    for (int n = keptFiles_ - 1; n >= 1; --n)
        fs::rename(numbered(path_, n), numbered(path_, n + 1), ignored);
    fs::rename(path_, numbered(path_, 1), ignored);
}

bool RotatingLogFile::append(std::string_view text)
{
    std::lock_guard lock(mutex_);
    std::error_code ec;
    fs::create_directories(path_.parent_path(), ec);
    // Opened for each entry: another process may have rotated the file in the meantime.
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The lock keeps another process from rotating while this one decides and writes.
    flock(fd, LOCK_EX);
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0 &&
        static_cast<std::uintmax_t>(info.st_size) + text.size() > maximumBytes_) {
        struct stat named {};
        // Only the file still under the name is rotated, not one another process moved away.
        if (stat(path_.c_str(), &named) == 0 && named.st_ino == info.st_ino && named.st_dev == info.st_dev)
            rotate();
        close(fd);
        fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        flock(fd, LOCK_EX);
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    close(fd);
    return written == text.size();
}

} // namespace Platform
