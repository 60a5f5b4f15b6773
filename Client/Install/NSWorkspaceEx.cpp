/*
 * Finds application bundles by identifier and launches them. A lookup searches the application
 * roots and then, if allowed, the user's Trash. A launch tries the workspace, the configured open
 * step and the bundle's own executable in turn, and stops at the first that works. The roots, the
 * open step and its time limit are process-wide settings behind one mutex; they are copied out
 * under the lock and used after its release.
 */
#include "Client/Install/NSWorkspaceEx.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Install/VDInstallFolders.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/AppRegistry.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>

namespace fs = std::filesystem;

namespace NSWorkspaceEx {

namespace {

std::mutex settingsMutex;
// Unset means the default folders from applicationRoots(); a list that is set but empty means no
// roots at all.
std::optional<std::vector<std::string>> configuredRoots;
// While this is empty, a launch goes from the workspace straight to the executable.
OpenStep openStep;
double openStepTimeout = 30;

// Bundles with the identifier in the user's Trash (its "files" folder, two levels deep).
std::optional<std::string> trashedBundle(const std::string &identifier)
{
    const fs::path files = fs::path(Platform::Trash::homeTrashFolder()) / "files";
    std::error_code error;
    // The error_code forms keep this from throwing on file system errors. A Trash folder that
    // cannot be opened, or an error while stepping on, ends the search with no result.
    for (fs::recursive_directory_iterator it(files, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        // Depth counts from 0: "files/A.app" is at 0 and "files/Old/A.app" at 1, and both are
        // looked at. Entries at depth 2 are skipped and not entered.
        if (it.depth() > 1) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->path().extension() != ".app" || !it->is_directory(error))
            continue;
        // A bundle is not searched inside, so an application nested in another one is not
        // reported.
        it.disable_recursion_pending();
        if (const auto bundle = Platform::Bundle::open(it->path().string()); bundle && bundle->identifier() == identifier)
            return it->path().string();
    }
    return std::nullopt;
}

} // namespace

unsigned isApplicationRunning(const std::string &bundleIdentifier, bool returnCount)
{
    return Platform::Workspace::shared().isApplicationRunning(bundleIdentifier, returnCount);
}

void killAllRunningApps(const std::string &bundleIdentifier)
{
    Platform::Workspace::shared().killAllRunningApps(bundleIdentifier);
}

void setApplicationRoots(std::vector<std::string> roots)
{
    std::lock_guard lock(settingsMutex);
    configuredRoots = std::move(roots);
}

std::vector<std::string> applicationRoots()
{
    {
        std::lock_guard lock(settingsMutex);
        if (configuredRoots)
            return *configuredRoots;
    }
    // Worked out on each call, so a changed install folder shows up in the next lookup.
    return {VDInstallFolders::current().installFolder(), Platform::StandardFolders::userApplicationsFolder().string(),
            Platform::StandardFolders::systemApplicationsFolder().string()};
}

std::optional<std::string> absolutePathForAppBundleWithIdentifier(const std::string &bundleIdentifier,
                                                                  bool ignoreTrash)
{
    if (bundleIdentifier.empty())
        return std::nullopt;
    if (auto path = Platform::AppRegistry(applicationRoots()).bundlePathForIdentifier(bundleIdentifier))
        return path;
    if (ignoreTrash)
        return std::nullopt;
    return trashedBundle(bundleIdentifier);
}

OpenConfiguration openConfigurationFor(const std::vector<std::string> &arguments, unsigned options)
{
    OpenConfiguration configuration;
    configuration.arguments = arguments;
    // This option is a negative one, so its bit is inverted. With options 0 the application
    // activates, does not hide and asks for no new instance.
    configuration.activates = !(options & VDLaunchWithoutActivation);
    configuration.createsNewInstance = options & VDLaunchNewInstance;
    configuration.hides = options & VDLaunchAndHide;
    return configuration;
}

void setOpenStep(OpenStep step)
{
    std::lock_guard lock(settingsMutex);
    openStep = std::move(step);
}

void setOpenStepTimeout(double seconds)
{
    std::lock_guard lock(settingsMutex);
    openStepTimeout = seconds;
}

bool ovlLaunchApplicationAtURL(const std::string &bundlePath, const std::vector<std::string> &arguments,
                               unsigned options, LaunchedObject *object, std::optional<Platform::Error> *error)
{
    if (bundlePath.empty())
        return false;
    std::optional<Platform::Error> heldError;
    std::optional<Platform::RunningApplication> running;

    // Step 1: the workspace's own launch (always asynchronous here: observers come later).
    options |= VDLaunchAsync;
    Platform::Error launchError;
    running = Platform::Workspace::shared().launchApplication(bundlePath, arguments, &launchError);
    if (!running) {
        // Kept for the caller in case the later steps fail too. An answer from step 2 replaces it;
        // step 3 only logs its own error.
        heldError = launchError;
        VDLog(VDLogLevelDebug, "NSWorkspace launchApplicationAtURL(1) error {}", launchError.localizedDescription());
    }

    // Step 2: the desktop's opener. Its answer may come after we stopped waiting, so what it
    // writes lives in a block shared with the completion, never on this stack.
    OpenStep step;
    double timeout;
    {
        // Copied so that the lock is free while the step runs and the wait below lasts, up to 30
        // seconds by default. Holding it would block the setters and applicationRoots() meanwhile.
        std::lock_guard lock(settingsMutex);
        step = openStep;
        timeout = openStepTimeout;
    }
    if (!running && step) {
        struct Shared {
            std::mutex mutex;
            std::condition_variable answered;
            bool done = false;
            std::optional<Platform::RunningApplication> application;
            std::optional<Platform::Error> error;
        };
        auto shared = std::make_shared<Shared>();
        step(bundlePath, openConfigurationFor(arguments, options),
             [shared](auto application, auto openError) {
                 std::lock_guard lock(shared->mutex);
                 // The flag is set by the first answer or by the waiting call when it finishes;
                 // whatever comes after that is dropped.
                 if (shared->done)
                     return; // a late answer changes nothing for the finished call
                 shared->application = std::move(application);
                 shared->error = std::move(openError);
                 shared->done = true;
                 shared->answered.notify_all();
             });
        // Locked only after the step was called: a step that answers at once on this thread takes
        // the same mutex. The predicate is then already true and the wait returns immediately.
        std::unique_lock lock(shared->mutex);
        // On a time-out, running stays empty and the error from step 1 is kept, so step 3 gets its
        // turn.
        if (shared->answered.wait_for(lock, std::chrono::duration<double>(timeout), [&] { return shared->done; })) {
            running = shared->application;
            heldError = shared->error;
            if (heldError)
                VDLog(VDLogLevelDebug, "NSWorkspace openApplicationAtURL(2) error {}", heldError->localizedDescription());
        }
        // Still under the lock, so an answer arriving after a time-out finds the call closed.
        shared->done = true;
    }

    // Step 3: start the bundle's executable as a task.
    std::shared_ptr<Platform::Task> task;
    if (!running) {
        const auto bundle = Platform::Bundle::open(bundlePath);
        const auto executable = bundle ? bundle->executablePath() : std::nullopt;
        if (executable) {
            auto started = Platform::Task::launch({*executable, arguments, std::nullopt, {}});
            // A task that is still running has no result yet and counts as started. So does one
            // that has already ended, whatever its exit status, unless the reason is a launch
            // failure.
            const auto result = started->isRunning() ? std::optional<Platform::TaskResult>() : started->result();
            if (result && result->reason == Platform::TaskResult::Reason::LaunchFailure)
                VDLog(VDLogLevelDebug, "NSTask launchedTaskWithExecutableURL error {}",
                      result->launchError ? result->launchError->localizedDescription() : std::string());
            else
                task = std::move(started);
        }
    }

    if (running || task) {
        if (object) {
            object->application = running;
            // The caller gets either an application or a task, not both.
            object->task = running ? nullptr : task;
        }
        return true;
    }
    // Written only when every step failed; after a success the caller's value is left as it was.
    if (error)
        *error = heldError;
    return false;
}

bool ovlLaunchApplicationAtURL(const std::string &bundlePath, const std::vector<std::string> &arguments,
                               LaunchedObject *object, std::optional<Platform::Error> *error)
{
    return ovlLaunchApplicationAtURL(bundlePath, arguments, 0, object, error);
}

} // namespace NSWorkspaceEx
