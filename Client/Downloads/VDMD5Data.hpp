#pragma once
// The chunk manifest a download server keeps beside a file ("<file>.md5"): how the file is
// cut into chunks and the MD5 of every chunk and of the whole file. Layout: ".md5", version
// 1 (u32 big-endian), MD5 of the body, then the body: a property list array
// [fileName, fileSize, fileMD5, chunkNumber, chunkSize, chunks]. Read-only once made.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Downloads {

class VDMD5Data {
  public:
    using Digest = std::array<std::uint8_t, 16>;

    static constexpr const char *errorDomain = "VDMD5Data";
    // Why a manifest was refused.
    enum Refusal : std::int64_t {
        FailedSize = 1,
        FailedSignature,
        FailedVersion,
        FailedIntegrity,
        FailedDeserialize,
        FailedItems,         // not an array of six items of the right types, digests not 16 bytes
        FailedChunkCount,    // chunkNumber differs from the number of digests
        FailedChunkLayout,   // no chunks, a chunk size out of bounds, a fileSize that the chunks cannot
                             // cover, or a whole-file digest that the one chunk's digest disproves
        FailedTooManyChunks, // more chunks than maximumChunkCount
    };
    // Most chunk digests accepted. A server's manifest of distinct digests under the length
    // the download fetches (4 MiB) holds fewer; a longer list only repeats one digest.
    static constexpr std::uint64_t maximumChunkCount = 1 << 18;
    // Largest chunk accepted: a chunk is held in memory between its answer and its write.
    static constexpr std::uint64_t maximumChunkSize = 64ull << 20;
    // Smallest chunk accepted when there are several: tinier chunks only multiply requests.
    static constexpr std::uint64_t minimumChunkSize = 64ull << 10;

    // The manifest, or an error naming the failed check (also logged at the error level).
    static Platform::Result<VDMD5Data> fromData(std::span<const std::uint8_t> bytes);

    // The bytes of a manifest with these contents (servers and tests make them; the client
    // only reads them).
    static Platform::Data makeData(const std::string &fileName, std::uint64_t fileSize, const Digest &fileMD5,
                                   std::uint64_t chunkSize, const std::vector<Digest> &chunks);

    const std::string &fileName() const { return fileName_; }
    std::uint64_t fileSize() const { return fileSize_; }
    const Digest &fileMD5() const { return fileMD5_; }
    std::uint64_t chunkNumber() const { return chunks_.size(); }
    std::uint64_t chunkSize() const { return chunkSize_; }
    const std::vector<Digest> &chunks() const { return chunks_; }

    std::uint64_t sizeOfChunk(std::uint64_t index) const;
    std::uint64_t finalChunkSize() const;
    // Lower-case hex of the whole-file digest.
    std::string fileMD5String() const;

  private:
    std::string fileName_;
    std::uint64_t fileSize_ = 0;
    Digest fileMD5_{};
    std::uint64_t chunkSize_ = 0;
    std::vector<Digest> chunks_;
};

} // namespace Downloads
