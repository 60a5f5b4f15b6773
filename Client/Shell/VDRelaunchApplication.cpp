/*
 * Keeps at most one relaunch request, from the time it is made until main() acts on it. Requests
 * pass through VDScheduleRelaunch, which checks the bundle before storing anything; the two
 * quitting variants then end the application, and VDPerformPendingRelaunch reads the request back
 * and replaces the process.
 */
#include "Client/Shell/VDRelaunchApplication.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Shell/VDQuitApplication.hpp"
#include "Platform/System/Bundle.hpp"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

// Guards pending, since a quit may be asked for from any thread.
std::mutex relaunchMutex;
std::optional<VDPendingRelaunch> pending;

} // namespace

bool VDScheduleRelaunch(const std::string &bundlePath, const std::vector<std::string> &arguments)
{
    const auto bundle = Platform::Bundle::open(bundlePath);
    const auto executable = bundle ? bundle->executablePath() : std::nullopt;
    // Checked now, while the application still runs and the caller can react. A failure leaves an
    // earlier request untouched.
    if (!executable || access(executable->c_str(), X_OK) != 0) {
        VDLog(VDLogLevelError, "Cannot relaunch {}: no executable in the bundle", bundlePath);
        return false;
    }
    std::lock_guard lock(relaunchMutex);
    pending = VDPendingRelaunch{*executable, arguments};
    return true;
}

bool VDRelaunchApplication(const std::string &bundlePath, const std::vector<std::string> &arguments)
{
    if (!VDScheduleRelaunch(bundlePath, arguments))
        return false;
    // The request is stored first because the main loop may end before this call returns.
    VDQuitApplication(0);
    return true;
}

bool VDRelaunchThroughQuit(const std::string &bundlePath, const std::vector<std::string> &arguments)
{
    if (!VDScheduleRelaunch(bundlePath, arguments))
        return false;
    // If the user keeps the application running, the request stays until VDCancelPendingRelaunch
    // drops it.
    VDRequestQuit();
    return true;
}

std::optional<VDPendingRelaunch> VDPendingRelaunchRequest()
{
    std::lock_guard lock(relaunchMutex);
    return pending;
}

void VDCancelPendingRelaunch()
{
    std::lock_guard lock(relaunchMutex);
    pending.reset();
}

void VDPerformPendingRelaunch()
{
    // Works on a copy, so the mutex is not held during the wait below.
    const auto request = VDPendingRelaunchRequest();
    if (!request)
        return;
    // exec ends every thread: the queued archive writes land first.
    VDArchiveManager::sharedManager().queue().waitUntilAllOperationsAreFinished();
    std::vector<std::string> words{request->executable};
    words.insert(words.end(), request->arguments.begin(), request->arguments.end());
    // argv only points into words, so it is filled once words is complete: growing words could
    // move the strings.
    std::vector<char *> argv;
    for (auto &word : words)
        argv.push_back(word.data());
    // execv finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    execv(request->executable.c_str(), argv.data());
    VDLog(VDLogLevelError, "Could not relaunch {}: {}", request->executable, std::strerror(errno));
}
