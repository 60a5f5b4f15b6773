#pragma once
// One download of a file name at a time: an exclusive flock on S/N.dl/N.lock, held for the
// whole download (its verifier, writers and join). A second download of the same name, in
// this process or another, does not get it and must not touch the folder.

#include <filesystem>
#include <memory>
#include <string>

namespace Downloads {

class ChunkFolderLock {
  public:
    enum class Outcome { Taken, Busy, Failed };

    // Creates S/N.dl when needed and takes the lock without waiting.
    static std::shared_ptr<ChunkFolderLock> take(const std::filesystem::path &savePath,
                                                 const std::string &fileName, Outcome &outcome);
    ~ChunkFolderLock();
    ChunkFolderLock(const ChunkFolderLock &) = delete;
    ChunkFolderLock &operator=(const ChunkFolderLock &) = delete;

  private:
    explicit ChunkFolderLock(int fd) : fd_(fd) {}
    int fd_;
};

} // namespace Downloads
