#pragma once
// Unpacks a downloaded archive into a folder on a worker thread. A cancel stops the
// unpack, deletes what it wrote and the archive, and drops its answer.

#include "Platform/Core/Error.hpp"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class VDArchiveUnpack {
  public:
    // Runs on the main thread once the unpack ended, unless it was cancelled.
    using Completion = std::function<void(std::optional<Platform::Error>)>;

    static std::shared_ptr<VDArchiveUnpack> start(const std::string &archivePath,
                                                  const std::string &destination, Completion completion);
    void cancel();
    // True once the worker has finished (and, after a cancel, cleaned up).
    bool isFinished() const { return state_->finished; }

  private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::atomic<bool> finished{false};
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};
