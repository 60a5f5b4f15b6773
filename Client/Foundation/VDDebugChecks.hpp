#pragma once
// Diagnostics written to the log: the web engine's version and store requests that leave
// the test server while the test-server switch is on.

#include <optional>
#include <string>

// User-defaults switch of the test server.
inline constexpr const char *VDDebugUseTestServer = "VDDebugUseTestServer";

// Logs the text between "AppleWebKit/" and the next blank of a user agent.
void VDLogWebKitVersion(const std::optional<std::string> &userAgent);

// With the test-server switch on, logs a request whose address goes to the live store.
void VDCheckTestServerRequest(const std::string &url);
