#pragma once
// The update framework's own log: a ring of the latest lines with their times, read back
// for error reports. Thread-safe.

#include "Platform/Core/Value.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace Platform {

struct UpdaterLogLine {
    Date time;
    std::string text;
};

class UpdaterLog {
  public:
    static constexpr std::size_t capacity = 200;

    // Every line goes on to the sink as well (the program's own log), when one is set. A line
    // is kept and passed on escaped (Platform::escapedForLog): it never becomes two.
    void setSink(std::function<void(bool error, const std::string &)> sink);
    void log(const std::string &text, bool error = false, Date time = Date::now());

    // Lines of the last `seconds` before `now`, oldest first, at most the newest `maximum`.
    std::vector<UpdaterLogLine> recent(double seconds, std::size_t maximum, Date now = Date::now()) const;

  private:
    mutable std::mutex mutex_;
    std::deque<UpdaterLogLine> lines_;
    std::function<void(bool, const std::string &)> sink_;
};

} // namespace Platform
