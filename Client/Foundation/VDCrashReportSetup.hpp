#pragma once
// What the application and its helper share to report crashes: the handler installed with
// the program's release, its breadcrumb count and the "is_admin" tag, and the sending of
// the reports an earlier run left behind.

#include <cstddef>
#include <filesystem>
#include <string>

struct VDCrashReportSetup {
    std::filesystem::path folder;
    std::string release;
    std::size_t breadcrumbs = 200;
};

// Answers false when the report folder cannot be made.
bool VDInstallCrashReportHandler(const VDCrashReportSetup &setup);

// Whether an earlier run left a report in the folder.
bool VDCrashReportsWaiting(const std::filesystem::path &folder);

// Sends the folder's reports to `address` on a worker thread; `key` goes with each.
void VDSendCrashReportsInBackground(const std::filesystem::path &folder, const std::string &address,
                                    const std::string &key);
