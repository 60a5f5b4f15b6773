#pragma once
// The whole file's MD5, fed in file order while the chunks are still being written, so that
// the join only has to hash what had not been fed by then. One writer at a time does the
// hashing: it feeds its own chunk from memory and then the chunks written meanwhile from
// their files; the other writers never wait for it, so no chunk body is held up in memory.
// Only chunks written by this download run are ever fed.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <set>
#include <string_view>

namespace Downloads {

class VDRunningMD5 {
  public:
    using ChunkPath = std::function<std::filesystem::path(std::uint64_t)>;
    explicit VDRunningMD5(ChunkPath chunkPath);

    // Chunk `number` is now in its file and holds exactly these bytes.
    void chunkWritten(std::uint64_t number, std::string_view bytes);

    // Copies the state into `context` (set up for MD5) and answers how many leading chunks it
    // covers; 0 leaves `context` as it was.
    std::uint64_t copyState(EVP_MD_CTX *context) const;

  private:
    bool feedFile(std::uint64_t number);
    bool feedBytes(std::string_view bytes);

    ChunkPath chunkPath_;
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    bool hashing_ = false; // a writer is feeding; only it touches context_
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    std::uint64_t fed_ = 0;
    std::set<std::uint64_t> writtenAhead_;
    bool stalled_ = false; // nothing more is fed
    bool broken_ = false;  // what was fed cannot be trusted
};

} // namespace Downloads
