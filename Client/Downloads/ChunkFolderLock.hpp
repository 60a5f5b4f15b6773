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
    // Linked: S/N.dl, or an entry in it, is a link (ChunkStore::firstLink names it).
    enum class Outcome { Taken, Busy, Linked, Failed };

    // Creates S/N.dl when needed and takes the lock without waiting. A chunk folder that is a
    // link, or holds one, is not taken: this process writes in it and deletes it.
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
