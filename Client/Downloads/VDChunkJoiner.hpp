#pragma once
// Makes the chunks into the file: every chunk is in place in the join in progress (written
// there by its writer) or in a chunk file of its own, which is copied into place and then
// deleted. The join hashes in file order what the running hash did not cover, and gives the
// joined file its final name only when the hash holds. A join that was stopped goes on from
// what its record and the chunk files still on disk say. Only the holder of the chunk
// folder's lock joins.

#include "Client/Downloads/ChunkFolderLock.hpp"
#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/VDRunningMD5.hpp"
#include "Platform/Core/Operation.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace Downloads {

// What a join works on.
struct VDChunkJoinPlan {
    std::filesystem::path savePath;
    std::string fileName;
    std::optional<Platform::Date> modificationDate;
    std::uint64_t chunksExpected = 0;
    std::uint64_t chunkSize = 0;
    std::uint64_t fileSize = 0;
    // Expected whole-file checksums as hex: the manifest's and the caller's; every one given
    // must hold, whatever the letter case.
    std::string md5;
    std::string altMD5;
    // Every chunk was checked against the manifest's chunk digests: a whole-file digest that
    // differs is the manifest's fault, and the manifest's whole-file digest is not used.
    bool chunksMatchManifest = false;
    // A pause after each chunk (tests stop a join midway).
    double pauseAfterChunk = 0;
    // The download's hold on the chunk folder; without one the join takes its own.
    std::shared_ptr<ChunkFolderLock> folderLock;
};

class VDChunkJoiner final : public Platform::Operation {
  public:
    // Bytes hashed per read; one buffer for the whole join.
    static constexpr std::size_t bufferSize = 1 << 20;

    VDChunkJoiner(VDChunkJoinPlan plan, std::weak_ptr<VDChunkStoreDelegate> delegate,
                  std::shared_ptr<VDRunningMD5> runningMD5 = nullptr);
    void main() override;

    // The join itself on the calling thread; progress goes to the delegate on the main thread.
    VDChunkJoinResult join();

  private:
    void post(std::function<void(VDChunkStoreDelegate &)> call);
    std::uint64_t chunkStart(std::uint64_t number) const;
    bool passes(const std::string &hash) const;

    VDChunkJoinPlan plan_;
    std::weak_ptr<VDChunkStoreDelegate> delegate_;
    std::shared_ptr<VDRunningMD5> runningMD5_;
};

} // namespace Downloads
