#include "Client/Downloads/DownloadProgressText.hpp"

#include <fmt/format.h>

namespace Downloads::DownloadProgressText {

std::string byteCount(std::uint64_t bytes)
{
    if (bytes == 1)
        return "1 byte";
    if (bytes < 1000)
        return fmt::format("{} bytes", bytes);
    static const char *units[] = {"KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes) / 1000;
    int unit = 0;
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return unit >= 2 ? fmt::format("{:.2f} {}", value, units[unit])
                     : fmt::format("{:.1f} {}", value, units[unit]);
}

std::string timeRemainingForSeconds(double seconds)
{
    if (seconds > 3960)
        return fmt::format("{:.1f} hours remaining", seconds / 3600);
    if (seconds > 3600)
        return "about 1 hour remaining";
    if (seconds > 90)
        return fmt::format("{:.0f} minutes remaining", seconds / 60);
    if (seconds > 60)
        return "about 1 minute remaining";
    return "less than 1 minute remaining";
}

std::string timeRemaining(std::uint64_t bytesLeft, double bytesPerSecond)
{
    if (bytesPerSecond <= 0)
        return "unknown";
    return timeRemainingForSeconds(static_cast<double>(bytesLeft) / bytesPerSecond);
}

} // namespace Downloads::DownloadProgressText
