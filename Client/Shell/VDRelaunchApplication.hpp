#pragma once
// Starting the application again, from a bundle that may not be the running one (after a
// move or an update the running executable's path names the old copy). The relaunch is
// remembered and the application quits in order; main() then replaces the process with the
// bundle's executable, with an argument vector and never through a shell.

#include <optional>
#include <string>
#include <vector>

struct VDPendingRelaunch {
    std::string executable;
    std::vector<std::string> arguments; // without the program name
};

// Remembers the relaunch of the bundle at the path and asks the application to quit.
// False (and nothing remembered) when the path holds no bundle with an executable.
bool VDRelaunchApplication(const std::string &bundlePath, const std::vector<std::string> &arguments = {});
// Remembers the relaunch and asks through the user's Quit, so the quit warnings apply; the
// relaunch waits for the quit the user lets through.
bool VDRelaunchThroughQuit(const std::string &bundlePath, const std::vector<std::string> &arguments = {});
// Only remembers; the caller ends the process its own way.
bool VDScheduleRelaunch(const std::string &bundlePath, const std::vector<std::string> &arguments = {});
std::optional<VDPendingRelaunch> VDPendingRelaunchRequest();
void VDCancelPendingRelaunch();
// In main() after the application's run: execs the remembered program, if any. Returns
// only when there is none or exec failed.
void VDPerformPendingRelaunch();
