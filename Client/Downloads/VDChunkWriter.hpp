#pragma once
// Stores one received chunk (or the manifest) in the chunk folder and releases its body. A
// download run's file chunks go in place into its join in progress; without one, a chunk
// gets a file of its own.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/InPlaceJoin.hpp"
#include "Client/Downloads/VDChunk.hpp"
#include "Client/Downloads/VDChunkBufferPool.hpp"
#include "Client/Downloads/VDRunningMD5.hpp"
#include "Platform/Core/Operation.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Downloads {

class VDChunkWriter final : public Platform::Operation {
  public:
    VDChunkWriter(std::shared_ptr<VDChunk> chunk, std::filesystem::path savePath, std::string fileName,
                  std::optional<Platform::Date> modDate, std::weak_ptr<VDChunkStoreDelegate> delegate,
                  std::shared_ptr<VDRunningMD5> runningMD5 = nullptr,
                  std::shared_ptr<VDChunkBufferPool> buffers = nullptr,
                  std::shared_ptr<InPlaceJoin> join = nullptr);
    void main() override;
    // Runs before the chunk is stored.
    void setBeforeWrite(std::function<void()> beforeWrite) { beforeWrite_ = std::move(beforeWrite); }

  private:
    std::shared_ptr<VDChunk> chunk_;
    std::filesystem::path savePath_;
    std::string fileName_;
    std::optional<Platform::Date> modificationDate_;
    std::weak_ptr<VDChunkStoreDelegate> delegate_;
    std::shared_ptr<VDRunningMD5> runningMD5_;
    std::shared_ptr<VDChunkBufferPool> buffers_;
    std::shared_ptr<InPlaceJoin> join_;
    std::function<void()> beforeWrite_;
};

} // namespace Downloads
