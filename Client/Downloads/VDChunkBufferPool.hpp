#pragma once
// Chunk bodies' buffers, kept for the next answers once their chunks are stored: a buffer
// used again is already mapped, so receiving into it costs no page faults. Holds at most
// `maximumBytes` of spare buffers; the download's budget bounds those in use.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Downloads {

class VDChunkBufferPool {
  public:
    explicit VDChunkBufferPool(std::uint64_t maximumBytes) : maximumBytes_(maximumBytes) {}

    // An empty buffer, with room for `capacity` bytes when a spare one has it.
    std::string take(std::size_t capacity);
    // Keeps the buffer (emptied) for later, unless the pool is full.
    void give(std::string buffer);

  private:
    std::mutex mutex_;
    std::vector<std::string> spare_;
    std::uint64_t spareBytes_ = 0;
    const std::uint64_t maximumBytes_;
};

} // namespace Downloads
