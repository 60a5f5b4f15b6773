#pragma once
// Concatenates the chunk files into the joined file, hashing the bytes as they pass (the
// leading chunks already hashed while they were written are only copied), checks the hash
// against the expected checksum and removes the chunk folder.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/VDRunningMD5.hpp"
#include "Platform/Core/Operation.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace Downloads {

class VDChunkJoiner final : public Platform::Operation {
  public:
    // Bytes copied per read; one buffer for the whole join.
    static constexpr std::size_t bufferSize = 1 << 20;

    VDChunkJoiner(std::filesystem::path savePath, std::string fileName, std::optional<Platform::Date> modDate,
                  std::uint64_t chunksExpected, std::string md5, std::string altMD5,
                  std::weak_ptr<VDChunkStoreDelegate> delegate, std::shared_ptr<VDRunningMD5> runningMD5 = nullptr);
    void main() override;

    // The join itself on the calling thread; progress goes to the delegate on the main thread.
    VDChunkJoinResult join();

  private:
    void post(std::function<void(VDChunkStoreDelegate &)> call);

    std::filesystem::path savePath_;
    std::string fileName_;
    std::optional<Platform::Date> modificationDate_;
    std::uint64_t chunksExpected_;
    std::string md5_;
    std::string altMD5_;
    std::weak_ptr<VDChunkStoreDelegate> delegate_;
    std::shared_ptr<VDRunningMD5> runningMD5_;
};

} // namespace Downloads
