#pragma once
// Runs when a download (re)starts: decides which chunk files left on disk can be kept, and
// deletes the chunk folders of other versions of the same file.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/VDMD5Data.hpp"
#include "Platform/Core/Operation.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace Downloads {

class VDChunkVerifier final : public Platform::Operation {
  public:
    VDChunkVerifier(std::filesystem::path savePath, std::string fileName,
                    std::optional<Platform::Date> modDate, std::uint64_t chunksExpected,
                    std::uint64_t chunkSize, std::shared_ptr<const VDMD5Data> md5Data,
                    std::weak_ptr<VDChunkStoreDelegate> delegate);
    void main() override;

    // The stages and kept bytes, computed on the calling thread (main() posts them).
    std::pair<std::vector<std::int32_t>, std::uint64_t> verify();

  private:
    void removeOtherVersions();

    std::filesystem::path savePath_;
    std::string fileName_;
    std::optional<Platform::Date> modificationDate_;
    std::uint64_t chunksExpected_;
    std::uint64_t chunkSize_;
    std::shared_ptr<const VDMD5Data> md5Data_;
    std::weak_ptr<VDChunkStoreDelegate> delegate_;
};

} // namespace Downloads
