#pragma once
// The texts a download shows under its game: sizes in decimal units and the time left.

#include <cstdint>
#include <string>

namespace Downloads::DownloadProgressText {

// "0 bytes", "812 bytes", "1.5 KB", "2.5 MB", "1.07 GB" (decimal units).
std::string byteCount(std::uint64_t bytes);
// "%.1f hours remaining" above 3960 s, "about 1 hour remaining" above 3600 s, "%.0f minutes
// remaining" above 90 s, "about 1 minute remaining" above 60 s, else "less than 1 minute
// remaining"; "unknown" without a speed.
std::string timeRemaining(std::uint64_t bytesLeft, double bytesPerSecond);
std::string timeRemainingForSeconds(double seconds);

} // namespace Downloads::DownloadProgressText
