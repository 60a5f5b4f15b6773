#pragma once
// Runs when a download (re)starts: decides which chunks left on disk can be kept (as chunk
// files, or in place in the join in progress), leaves the join's record saying just that
// for this file, and deletes the chunk folders of other versions of the same file, except
// those of downloads still held and those with chunks written lately.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/VDMD5Data.hpp"
#include "Platform/Core/Operation.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace Downloads {

class VDChunkVerifier final : public Platform::Operation {
  public:
    VDChunkVerifier(std::filesystem::path savePath, std::string fileName,
                    std::optional<Platform::Date> modDate, std::uint64_t chunksExpected,
                    std::uint64_t chunkSize, std::uint64_t fileSize, std::shared_ptr<const VDMD5Data> md5Data,
                    std::vector<std::string> heldFolders, std::weak_ptr<VDChunkStoreDelegate> delegate);
    void main() override;

    // The stages and kept bytes, computed on the calling thread (main() posts them).
    std::pair<std::vector<std::int32_t>, std::uint64_t> verify();
    // The time now in seconds since 1970, for the age of other versions' chunks.
    void setClock(std::function<double()> now) { now_ = std::move(now); }

  private:
    std::uint64_t sizeOfChunk(std::uint64_t number) const;
    bool chunkFileHolds(const std::filesystem::path &path, std::uint64_t number) const;
    void keepJoinedChunks(std::vector<std::int32_t> &stages, std::uint64_t &kept) const;
    void removeOtherVersions();

    std::filesystem::path savePath_;
    std::string fileName_;
    std::optional<Platform::Date> modificationDate_;
    std::uint64_t chunksExpected_;
    std::uint64_t chunkSize_;
    std::uint64_t fileSize_;
    std::shared_ptr<const VDMD5Data> md5Data_;
    std::vector<std::string> heldFolders_;
    std::weak_ptr<VDChunkStoreDelegate> delegate_;
    std::function<double()> now_ = [] { return Platform::Date::now().secondsSince1970; };
};

} // namespace Downloads
