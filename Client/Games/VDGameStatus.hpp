#pragma once
// The status values of a game record and their fast hashes. Predicates compare one
// 64-bit number per row and redraw, so the hash of each value is computed once.

#include <cstdint>
#include <string_view>

namespace VDGameStatus {

inline constexpr std::string_view Primordial = "VDStatusPrimordial";
inline constexpr std::string_view DownloadInitialized = "VDStatusDownloadInitialized";
inline constexpr std::string_view DownloadHandshake = "VDStatusDownloadHandshake";
inline constexpr std::string_view DownloadStart = "VDStatusDownloadStart";
inline constexpr std::string_view DownloadStop = "VDStatusDownloadStop";
inline constexpr std::string_view DownloadVerify = "VDStatusDownloadVerify";
inline constexpr std::string_view DownloadFinish = "VDStatusDownloadFinish";
inline constexpr std::string_view DownloadFail = "VDStatusDownloadFail";
inline constexpr std::string_view InstallBegin = "VDStatusInstallBegin";
inline constexpr std::string_view InstallFinish = "VDStatusInstallFinish";
inline constexpr std::string_view InstallFail = "VDStatusInstallFail";
inline constexpr std::string_view Missing = "VDStatusMissing";
inline constexpr std::string_view DemoReady = "VDStatusDemoReady";
inline constexpr std::string_view GameReady = "VDStatusGameReady";

// Notifications posted when a record becomes ready (no object, no user info).
inline constexpr const char *GameReadyNotification = "VDGameReady";
inline constexpr const char *DemoReadyNotification = "VDDemoReady";

// FNV-1a, never 0 (0 means "no status"); the fourteen values hash apart.
constexpr std::uint64_t hash(std::string_view text)
{
    std::uint64_t h = 14695981039346656037ull;
    for (char c : text) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h == 0 ? 1 : h;
}

} // namespace VDGameStatus
