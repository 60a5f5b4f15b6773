#pragma once
// Writes a report file when the process dies of SIGSEGV, SIGBUS, SIGABRT, SIGILL or SIGFPE:
// the signal, a backtrace, the recent breadcrumbs, the release, the tags and the user. The
// handler runs on an alternate stack and only calls write(2) and the like on text prepared
// beforehand: it takes no lock and allocates nothing. Afterwards the signal is raised again
// with its default action, so the process still ends as it would have.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace Platform::CrashReportWriter {

struct Settings {
    std::filesystem::path reportFolder; // made 0700 when missing
    std::string release;                // "App Build 7053"
    std::string tags;                   // one "key: value" line each
    std::size_t breadcrumbCapacity = 200;
};

// Reports are files "<folder>/crash-<seconds>-<pid>.report", mode 0600.
inline constexpr const char *reportExtension = ".report";

// Prepares the buffers and installs the handlers; once per process (later calls only
// change the settings' texts). Answers false when the folder cannot be made.
bool install(const Settings &settings);
bool isInstalled();

// The report's user line; cut to fit its buffer.
void setUser(std::string_view text);

// Keeps the line in the ring of the newest breadcrumbs; cut to fit a slot. Any thread;
// does nothing before install.
void recordBreadcrumb(std::string_view line);

} // namespace Platform::CrashReportWriter
