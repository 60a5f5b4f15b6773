#pragma once
// The most heap the process held at any moment while it lives, beyond what it held at its
// start: the allocator's own count (mallinfo2, every arena and every mapped block) looked at
// about every millisecond on a thread of its own.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <malloc.h>
#include <thread>

namespace OrvelleTest {

class HeapPeak {
  public:
    HeapPeak() : start_(inUse()), peak_(start_)
    {
        sampler_ = std::thread([this] {
            while (!stopped_) {
                peak_ = std::max(peak_.load(), inUse());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~HeapPeak() { stop(); }
    HeapPeak(const HeapPeak &) = delete;
    HeapPeak &operator=(const HeapPeak &) = delete;

    // Stops looking; the growth up to then.
    std::size_t growth()
    {
        stop();
        return peak_ > start_ ? peak_ - start_ : 0;
    }

    static std::size_t inUse()
    {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

  private:
    void stop()
    {
        stopped_ = true;
        if (sampler_.joinable())
            sampler_.join();
        peak_ = std::max(peak_.load(), inUse());
    }

    const std::size_t start_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> stopped_{false};
    std::thread sampler_;
};

} // namespace OrvelleTest
