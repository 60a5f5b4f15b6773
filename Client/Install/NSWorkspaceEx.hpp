#pragma once
// Other applications: counting, stopping and finding them by bundle identifier, and
// launching a bundle through three fallbacks, each tried only when the one before gave no
// running application.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Task.hpp"
#include "Platform/System/Workspace.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NSWorkspaceEx {

// Launch option bits honoured by the launcher.
inline constexpr unsigned VDLaunchAsync = 0x10000;
inline constexpr unsigned VDLaunchWithoutActivation = 0x200;
inline constexpr unsigned VDLaunchNewInstance = 0x80000;
inline constexpr unsigned VDLaunchAndHide = 0x100000;

// What a launch started: a running application, or else the task of its executable.
struct LaunchedObject {
    std::optional<Platform::RunningApplication> application;
    std::shared_ptr<Platform::Task> task;
};

unsigned isApplicationRunning(const std::string &bundleIdentifier, bool returnCount);
void killAllRunningApps(const std::string &bundleIdentifier);

// The folders searched for applications by identifier; by default the install folder,
// ~/Applications and the system applications folder.
void setApplicationRoots(std::vector<std::string> roots);
std::vector<std::string> applicationRoots();
// The application's path, or nullopt. Copies in a Trash count only when ignoreTrash is false.
std::optional<std::string> absolutePathForAppBundleWithIdentifier(const std::string &bundleIdentifier,
                                                                  bool ignoreTrash);

// How the second launch step opens the application, from the launcher's option bits.
struct OpenConfiguration {
    std::vector<std::string> arguments;
    bool activates = true;           // off with VDLaunchWithoutActivation
    bool createsNewInstance = false; // VDLaunchNewInstance
    bool hides = false;              // VDLaunchAndHide
    bool operator==(const OpenConfiguration &) const = default;
};
OpenConfiguration openConfigurationFor(const std::vector<std::string> &arguments, unsigned options);

// The second launch step: opening the application through the desktop. Its completion may
// come on any thread, and late. Unset (the default), the step is passed over.
using OpenCompletion = std::function<void(std::optional<Platform::RunningApplication>, std::optional<Platform::Error>)>;
using OpenStep = std::function<void(const std::string &bundlePath, const OpenConfiguration &configuration,
                                    OpenCompletion completion)>;
void setOpenStep(OpenStep step);
// How long the launcher waits for the second step (30 s unless set).
void setOpenStepTimeout(double seconds);

bool ovlLaunchApplicationAtURL(const std::string &bundlePath, const std::vector<std::string> &arguments,
                               unsigned options, LaunchedObject *object, std::optional<Platform::Error> *error);
bool ovlLaunchApplicationAtURL(const std::string &bundlePath, const std::vector<std::string> &arguments,
                               LaunchedObject *object, std::optional<Platform::Error> *error);

} // namespace NSWorkspaceEx
