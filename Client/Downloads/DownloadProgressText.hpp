#pragma once
// The texts a download shows under its game: sizes in decimal units and the time left, each
// looked up in the default strings table with its English text as the key.

#include <cstdint>
#include <string>
#include <vector>

namespace Downloads::DownloadProgressText {

// "0 bytes", "812 bytes", "1.5 KB", "2.5 MB", "1.07 GB" (decimal units).
std::string byteCount(std::uint64_t bytes);
// "%.1f hours remaining" above 3960 s, "about 1 hour remaining" above 3600 s, "%.0f minutes
// remaining" above 90 s, "about 1 minute remaining" above 60 s, else "less than 1 minute
// remaining"; "unknown" without a speed.
std::string timeRemaining(std::uint64_t bytesLeft, double bytesPerSecond);
std::string timeRemainingForSeconds(double seconds);
// The English text's entry in the default strings table.
std::string text(const std::string &key);
// The entry for a format, its "%@", "%.1f" and "%.0f" fields filled in order with the
// arguments (never read as formats themselves).
std::string fill(const std::string &key, const std::vector<std::string> &arguments);

} // namespace Downloads::DownloadProgressText
