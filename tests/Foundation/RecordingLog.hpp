#pragma once
// Catches the lines VDLog writes, without their level marks, for the tests of this folder.

#include "Client/Foundation/VDLog.hpp"

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

namespace FoundationIITest {

class RecordingLog : public Platform::SystemLog {
  public:
    RecordingLog() : SystemLog("net.orvelle.client", "App", true) {}

    void write(std::string_view message) const override
    {
        std::lock_guard lock(mutex_);
        lines_.emplace_back(message);
    }

    // Lines of the level, without the mark.
    std::vector<std::string> lines(std::uint8_t level) const
    {
        std::lock_guard lock(mutex_);
        const std::string mark(VDLogMark(level));
        std::vector<std::string> found;
        for (const auto &line : lines_)
            if (line.rfind(mark, 0) == 0)
                found.push_back(line.substr(mark.size()));
        return found;
    }

    bool has(std::uint8_t level, const std::string &text) const
    {
        const auto all = lines(level);
        return std::find(all.begin(), all.end(), text) != all.end();
    }

  private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> lines_;
};

// Installs a recording log for the life of the object.
struct LogCapture {
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    LogCapture() { VDLogSetHandle(log); }
    ~LogCapture() { VDLogSetHandle(nullptr); }
};

} // namespace FoundationIITest
