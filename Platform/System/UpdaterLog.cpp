/*
 * Escapes each line, keeps it in a bounded queue and hands it to the sink; one mutex guards both
 * queue and sink.
 */
#include "Platform/System/UpdaterLog.hpp"

#include "Platform/Core/LogText.hpp"

namespace Platform {

void UpdaterLog::setSink(std::function<void(bool error, const std::string &)> sink)
{
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
}

void UpdaterLog::log(const std::string &raw, bool error, Date time)
{
    // Lines name what the feed said (versions, addresses): each stays one line.
    const std::string text = escapedForLog(raw);
    std::function<void(bool, const std::string &)> sink;
    {
        std::lock_guard lock(mutex_);
        lines_.push_back({time, text});
        if (lines_.size() > capacity)
            lines_.pop_front();
        // Copied under the lock but called after its release, so a sink that calls recent does not
        // deadlock on the mutex.
        sink = sink_;
    }
    if (sink)
        sink(error, text);
}

std::vector<UpdaterLogLine> UpdaterLog::recent(double seconds, std::size_t maximum, Date now) const
{
    std::lock_guard lock(mutex_);
    std::vector<UpdaterLogLine> result;
    for (const auto &line : lines_)
        if (line.time.secondsSince1970 >= now.secondsSince1970 - seconds &&
            line.time.secondsSince1970 <= now.secondsSince1970)
            result.push_back(line);
    // Drops from the front: of 12 matches with a maximum of 5, the first 7 go.
    if (result.size() > maximum)
        result.erase(result.begin(), result.end() - static_cast<std::ptrdiff_t>(maximum));
    return result;
}

} // namespace Platform
