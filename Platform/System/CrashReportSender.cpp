/*
 * Posts the crash reports waiting in a folder one at a time and deletes those the server accepted.
 * The folder serves as the queue: whatever stays there is picked up by the next call.
 */
#include "Platform/System/CrashReportSender.hpp"

#include "Platform/System/CrashReportWriter.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

namespace Platform::CrashReportSender {

Outcome sendPending(const std::filesystem::path &folder, const std::string &url, const std::string &key,
                    HttpClient &client)
{
    Outcome outcome;
    std::error_code error;
    std::vector<std::filesystem::path> reports;
    // The paths are gathered first, so deleting reports does not disturb the listing. A folder
    // that cannot be opened yields no entries, and nothing is sent.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && entry.path().extension() == CrashReportWriter::reportExtension)
            reports.push_back(entry.path());
    }
    std::sort(reports.begin(), reports.end());
    for (const auto &report : reports) {
        std::ifstream file(report, std::ios::binary);
        std::ostringstream body;
        body << file.rdbuf();
        HttpRequest request(HttpMethod::Post, url);
        request.headers.set("Content-Type", "text/plain; charset=utf-8");
        if (!key.empty())
            request.headers.set("X-OVL-Crash-Key", key);
        request.body = body.str();
        const auto result = client.performSync(request);
        // The removal comes last, so it is tried only after a success status. A report delivered
        // but not removed counts as kept.
        if (result.ok() && result.response.isSuccessStatus() && std::filesystem::remove(report, error)) {
            ++outcome.sent;
        } else {
            ++outcome.kept;
        }
    }
    return outcome;
}

} // namespace Platform::CrashReportSender
