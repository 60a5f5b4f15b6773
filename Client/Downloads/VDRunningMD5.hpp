#pragma once
// The whole file's MD5, fed in file order while the chunks are still being written, so that
// the join only has to hash what had not been fed by then. One writer at a time does the
// hashing: it feeds its own chunk from memory and then the chunks written meanwhile, from
// the bodies their writers left here (up to maximumHeldBytes, with their room in the
// download's budget) or else from where they were written; the other writers never wait
// for it.
// Only chunks written by this download run are ever fed.

#include "Client/Downloads/VDChunkBufferPool.hpp"
#include "Client/Downloads/VDPendingBytes.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <openssl/evp.h>
#include <set>
#include <string>
#include <string_view>

namespace Downloads {

class VDRunningMD5 {
  public:
    // Where a written chunk's bytes are: a chunk file of its own, or a range of the join.
    struct ChunkPlace {
        static constexpr std::uint64_t toTheEnd = UINT64_MAX;
        ChunkPlace(std::filesystem::path path, std::uint64_t offset = 0, std::uint64_t length = toTheEnd)
            : path(std::move(path)), offset(offset), length(length)
        {
        }
        std::filesystem::path path;
        std::uint64_t offset;
        std::uint64_t length;
    };
    using ChunkSource = std::function<ChunkPlace(std::uint64_t)>;
    // Bodies fed from memory go back to `buffers` when there is one.
    explicit VDRunningMD5(ChunkSource chunkSource, std::shared_ptr<VDChunkBufferPool> buffers = nullptr);

    // Bodies left here for the feed, at most: beyond it a chunk is read back from its file,
    // so the network keeps most of the download's budget even when the hash falls behind.
    static constexpr std::uint64_t maximumHeldBytes = 16ull << 20;

    // Chunk `number` is now in its file and holds exactly these bytes.
    void chunkWritten(std::uint64_t number, std::string_view bytes);
    // The same, leaving the body (and its room) here when it cannot be fed at once.
    void chunkWritten(std::uint64_t number, std::string bytes, VDPendingBytes::Ticket room);

    // Copies the state into `context` (set up for MD5) and answers how many leading chunks it
    // covers; 0 leaves `context` as it was.
    std::uint64_t copyState(EVP_MD_CTX *context) const;

    // Waits while chunk `number` is `ahead` chunks or more past the feed and the feed keeps
    // moving (it went on within `patience` seconds), until `stop` says so. A request that
    // waits here brings its chunk when the hash is about to want it, so the body is fed from
    // memory instead of read back, while a feed held up by a missing chunk holds nothing up.
    void waitForFeed(std::uint64_t number, std::uint64_t ahead, double patience,
                     const std::function<bool()> &stop) const;

  private:
    struct Held {
        std::string bytes;
        VDPendingBytes::Ticket room;
    };
    // Feeds every chunk that is next in file order; `own` holds chunk `number`'s bytes.
    void feedInOrder(std::unique_lock<std::mutex> &lock, std::uint64_t number, std::string_view own);
    void dropHeld();
    bool feedFile(std::uint64_t number);
    bool feedBytes(std::string_view bytes);

    ChunkSource chunkSource_;
    std::shared_ptr<VDChunkBufferPool> buffers_;
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    // Requests waiting for the feed, by the count of chunks fed that lets each go: a chunk
    // fed wakes only those it lets go.
    mutable std::multimap<std::uint64_t, std::condition_variable *> waiting_;
    std::chrono::steady_clock::time_point lastFed_ = std::chrono::steady_clock::now();
    bool hashing_ = false; // a writer is feeding; only it touches context_
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context_;
    std::uint64_t fed_ = 0;
    std::set<std::uint64_t> writtenAhead_;
    std::map<std::uint64_t, Held> held_;
    std::uint64_t heldBytes_ = 0;
    bool stalled_ = false; // nothing more is fed
    bool broken_ = false;  // what was fed cannot be trusted
};

} // namespace Downloads
