/*
 * Turns byte counts and seconds into short display texts. Sizes are formatted directly in English.
 * The time texts are looked up through text(), and those with a number go through fill(), which
 * puts it into the looked-up format. timeRemaining() divides bytes by speed and leaves the wording
 * to timeRemainingForSeconds().
 */
#include "Client/Downloads/DownloadProgressText.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <string_view>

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
    // Stops at TB, so larger values just grow there. 2500000 bytes start as 2500 KB and are
    // divided once more to 2.5 MB.
    while (value >= 1000 && unit < 3) {
        value /= 1000;
        ++unit;
    }
    return unit >= 2 ? fmt::format("{:.2f} {}", value, units[unit])
                     : fmt::format("{:.1f} {}", value, units[unit]);
}

std::string text(const std::string &key)
{
    return Platform::localizedString(key);
}

std::string fill(const std::string &key, const std::vector<std::string> &arguments)
{
    // Each field ("%@", "%.1f", "%.0f") takes the next argument, already formatted.
    static const std::string_view fields[] = {"%@", "%.1f", "%.0f"};
    const std::string format = text(key);
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size();) {
        if (format.compare(i, 2, "%%") == 0) {
            out += '%';
            i += 2;
            continue;
        }
        auto field = std::find_if(std::begin(fields), std::end(fields),
                                  [&](std::string_view f) { return format.compare(i, f.size(), f) == 0; });
        if (field == std::end(fields)) {
            out += format[i++];
            continue;
        }
        // A field beyond the last argument vanishes from the text; surplus arguments are ignored.
        if (next < arguments.size())
            out += arguments[next++];
        i += field->size();
    }
    return out;
}

std::string timeRemainingForSeconds(double seconds)
{
    // 3960 s is 1.1 hours, so the figure shown is never 1.0; likewise anything above 90 s rounds
    // to at least 2 minutes.
    if (seconds > 3960)
        return fill("%.1f hours remaining", {fmt::format("{:.1f}", seconds / 3600)});
    if (seconds > 3600)
        return text("about 1 hour remaining");
    if (seconds > 90)
        return fill("%.0f minutes remaining", {fmt::format("{:.0f}", seconds / 60)});
    if (seconds > 60)
        return text("about 1 minute remaining");
    return text("less than 1 minute remaining");
}

std::string timeRemaining(std::uint64_t bytesLeft, double bytesPerSecond)
{
    // Also keeps a zero speed out of the division below.
    if (bytesPerSecond <= 0)
        return text("unknown");
    return timeRemainingForSeconds(static_cast<double>(bytesLeft) / bytesPerSecond);
}

} // namespace Downloads::DownloadProgressText
