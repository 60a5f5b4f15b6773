#pragma once
// The bytes of chunk bodies a download holds in memory, from the request that receives a
// body until its writer has stored it. A request waits for room before it starts, so memory
// stays bounded by bytes whatever the chunk size and the disk's speed; a chunk larger than
// the whole budget still goes, alone.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace Downloads {

class VDPendingBytes {
    struct State {
        std::mutex mutex;
        std::condition_variable freed;
        std::uint64_t budget = 0;
        std::uint64_t held = 0;
        std::uint64_t peak = 0;
    };

  public:
    // Room for `bytes`, given back when the last holder lets it go.
    class Ticket {
      public:
        Ticket() = default;
        Ticket(Ticket &&other) noexcept;
        Ticket &operator=(Ticket &&other) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket() { release(); }
        void release();

      private:
        friend class VDPendingBytes;
        Ticket(std::shared_ptr<State> state, std::uint64_t bytes) : state_(std::move(state)), bytes_(bytes) {}
        std::shared_ptr<State> state_;
        std::uint64_t bytes_ = 0;
    };

    explicit VDPendingBytes(std::uint64_t budget);

    // Waits until `bytes` fit beside what is held, or nothing is held; none once `stop` says so.
    std::optional<Ticket> acquire(std::uint64_t bytes, const std::function<bool()> &stop);
    std::uint64_t held() const;
    std::uint64_t peak() const;

  private:
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

} // namespace Downloads
