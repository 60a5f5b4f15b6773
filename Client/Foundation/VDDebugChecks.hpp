#pragma once
// Diagnostics written to the log: the web engine's version and store requests that leave
// the test server while the test-server switch is on.

#include <optional>
#include <string>

// User-defaults switch of the test server.
inline constexpr const char *VDDebugUseTestServer = "VDDebugUseTestServer";
// Developers' switches, set by hand: games from their own download server, and no failure
// reports to the store for the downloads that fail while they try things out.
inline constexpr const char *VDDebugLocalTestServer = "VDDebugLocalTestServer";
inline constexpr const char *VDDebugNoDownloadFailureReport = "VDDebugNoDownloadFailureReport";
inline constexpr const char *VDDebugNoChecksumFailureReport = "VDDebugNoChecksumFailureReport";

// Logs the text between "AppleWebKit/" and the next blank of a user agent.
void VDLogWebKitVersion(const std::optional<std::string> &userAgent);

// With the test-server switch on, logs a request whose address goes to the live store.
void VDCheckTestServerRequest(const std::string &url);
