#pragma once
// Sends the reports a crash left behind, one POST each, and deletes a report once the
// server answered 2xx; any other answer keeps it for the next launch.

#include "Platform/Net/HttpClient.hpp"

#include <filesystem>
#include <string>

namespace Platform::CrashReportSender {

struct Outcome {
    unsigned sent = 0;
    unsigned kept = 0;
};

// Blocks while sending; run it off the main thread. `key` goes as "X-OVL-Crash-Key".
Outcome sendPending(const std::filesystem::path &folder, const std::string &url, const std::string &key,
                    HttpClient &client);

} // namespace Platform::CrashReportSender
