#pragma once
// Other applications: launching "X.app" bundles (their Contents/MacOS executable, with an
// argument vector), finding running ones by bundle identifier, watching them start and
// end, stopping them; opening URLs with the desktop's default handler, revealing a file in
// the file manager and telling read-only volumes apart. Used on the main thread.

#include "Platform/Core/Error.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <vector>

namespace Platform {

struct RunningApplication {
    std::string bundlePath;
    std::string bundleIdentifier;
    pid_t processIdentifier = 0;
};

class Workspace {
public:
    using Observer = std::function<void(const RunningApplication &)>;

    static Workspace &shared();
    Workspace();
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // Starts the bundle's executable (Contents/MacOS/<CFBundleExecutable>) with these
    // arguments; a desktop entry, AppImage or executable file (LocalProgram) is started as
    // such. The launch observers run later on the main thread.
    std::optional<RunningApplication> launchApplication(const std::string &bundlePath,
                                                         const std::vector<std::string> &arguments,
                                                         Error *error = nullptr);

    // This user's processes in this desktop session (not on a session bus of their own) whose
    // executable (or script) lies in a bundle with the identifier, our own children first. Each
    // one found is watched for its end.
    std::vector<RunningApplication> runningApplications(const std::string &bundleIdentifier);
    // 1 as soon as one runs (returnCount false), else the number of them.
    unsigned isApplicationRunning(const std::string &bundleIdentifier, bool returnCount);
    void terminateRunningApps(const std::string &bundleIdentifier); // SIGTERM
    void killAllRunningApps(const std::string &bundleIdentifier);   // SIGKILL

    // Observers run on the main thread with the bundle path, identifier and process id.
    int addLaunchObserver(Observer observer);
    int addTerminationObserver(Observer observer);
    void removeObserver(int token);

    // Opens the application the way the desktop's opener does: unless a new instance is
    // asked for, one already running is taken (and brought forward when it is to be
    // activated) instead of starting another; else the bundle is launched. Desktops offer
    // no way to start a program hidden, so `hides` asks nothing more. The completion runs
    // before the call returns, on the caller's thread.
    struct OpenOptions {
        bool activates = true;
        bool createsNewInstance = false;
        bool hides = false;
    };
    using OpenCompletion = std::function<void(std::optional<RunningApplication>, std::optional<Error>)>;
    void openApplication(const std::string &bundlePath, const std::vector<std::string> &arguments,
                         OpenOptions options, OpenCompletion completion);

    // Brings the running application to the front: the freedesktop Activate call on the
    // session bus name of its bundle identifier. completion(answered) on the main thread.
    void activateApplication(const RunningApplication &application,
                             std::function<void(bool)> completion = nullptr);

    // Opens the URL with the desktop's default handler. A URL from outside (a page, a
    // message) may only be http or https.
    bool openURL(const std::string &url, bool fromOutside, Error *error = nullptr);

    // Shows the item selected in the file manager (org.freedesktop.FileManager1), or
    // opens its folder when no file manager answers. completion(success) on the main thread.
    void revealFile(const std::string &path, std::function<void(bool)> completion = nullptr);

    static bool isReadOnlyVolume(const std::string &path);

    struct Watch;

private:
    // Runs the program as our own child and watches it as the application at path.
    std::optional<RunningApplication> startChild(const std::string &path, const std::string &identifier,
                                                 const std::string &program,
                                                 const std::vector<std::string> &arguments,
                                                 const std::string &folder, Error *error);
    void watchProcess(const RunningApplication &application, bool ownChild);
    void ended(pid_t pid);
    void post(const std::map<int, Observer> &observers, const RunningApplication &application);

    std::map<pid_t, RunningApplication> watched_;
    std::map<pid_t, std::unique_ptr<Watch>> watches_;
    std::map<int, Observer> launchObservers_;
    std::map<int, Observer> terminationObservers_;
    int nextToken_ = 1;
    std::shared_ptr<bool> alive_;
};

} // namespace Platform
