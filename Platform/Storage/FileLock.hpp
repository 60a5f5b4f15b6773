#pragma once
// An exclusive flock(2) on a lock file, held for the life of the object. Also excludes other
// FileLocks of the same process, since each one opens the file anew.

#include "Platform/Core/Result.hpp"

#include <filesystem>
#include <memory>

namespace Platform {

class FileLock {
public:
    // Blocks until the lock is held; creates the lock file (0600) when missing.
    static Result<std::unique_ptr<FileLock>> acquire(const std::filesystem::path &path);
    // Does not wait: a null lock when another holder has it.
    static Result<std::unique_ptr<FileLock>> tryAcquire(const std::filesystem::path &path);
    ~FileLock();
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;

private:
    static Result<std::unique_ptr<FileLock>> lock(const std::filesystem::path &path, bool wait);
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace Platform
