/*
 * Starts crash recording for a program and later delivers what it recorded. The install step turns
 * the caller's setup into writer settings; the sending step hands the same folder to the sender on
 * a thread of its own, so the caller never waits for the network.
 */
#include "Client/Foundation/VDCrashReportSetup.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Platform/Net/HttpClient.hpp"
#include "Platform/System/CrashReportSender.hpp"
#include "Platform/System/CrashReportWriter.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <fmt/format.h>
#include <thread>

bool VDInstallCrashReportHandler(const VDCrashReportSetup &setup)
{
    Platform::CrashReportWriter::Settings settings;
    settings.reportFolder = setup.folder;
    settings.release = setup.release;
    settings.tags = fmt::format("is_admin: {}\n", VDIsAdminUser() ? "true" : "false");
    settings.breadcrumbCapacity = setup.breadcrumbs;
    return Platform::CrashReportWriter::install(settings);
}

bool VDCrashReportsWaiting(const std::filesystem::path &folder)
{
    // With an error code passed, neither call throws; a folder that does not exist ends the test
    // at the first one.
    std::error_code error;
    return std::filesystem::exists(folder, error) && !std::filesystem::is_empty(folder, error);
}

void VDSendCrashReportsInBackground(const std::filesystem::path &folder, const std::string &address,
                                    const std::string &key)
{
    // The detached thread outlives this call, so folder, address and key are captured as copies.
    std::thread([folder, address, key] {
        Platform::useAlternateSignalStack();
        Platform::HttpClient client;
        const auto outcome = Platform::CrashReportSender::sendPending(folder, address, key, client);
        if (outcome.sent || outcome.kept)
            VDLog(VDLogLevelInfo, "Crash reports sent: {}, kept: {}", outcome.sent, outcome.kept);
    }).detach();
}
