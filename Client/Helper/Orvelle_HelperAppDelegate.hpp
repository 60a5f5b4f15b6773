#pragma once
// The helper program's roles, chosen by its command: the installer ("start") refreshes the
// helper's own copy and starts it as the watcher; the stopper ("stop") ends the other
// helpers and the login item; the watcher ("startWithPath", or no command at all, as the
// login item starts it) serves the local endpoint, keeps the login item, runs the news and
// quits once the main application is gone. Main thread unless a member says otherwise.

#include "Client/Helper/OVLClientLauncher.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLNewsSwitch.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/System/DistributedNotifications.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Platform {
class UserDefaults;
class Workspace;
} // namespace Platform
class OVLNewsManager;

// Seconds since 1970 of a compiler date such as "Nov  2 2026" (local midnight); 0 when it
// does not parse.
double OVLParseBuildDate(const std::string &compilerDate);

class Orvelle_HelperAppDelegate {
  public:
    struct Environment {
        std::string ownBundlePath; // the running "Orvelle Helper.app"
        Platform::UserDefaults *defaults = nullptr;
        Platform::Workspace *workspace = nullptr;
        Platform::DistributedNotifications *notifications = nullptr;
        // Ends the process in an orderly way; main thread.
        std::function<void()> quit;
        std::uint16_t port = 11155;
        double stopWatchInterval = 300;
        double watcherDelay = 3;
        // The local endpoint's serving folder; "" means the bundle's Resources/www/ovl.
        std::string documentRoot;
        // Whose running copies count as other helpers.
        std::string helperIdentifier = OVLHelperBundleIdentifier;
        // A watcher's start: reports an earlier run left are sent. Empty: nothing.
        std::function<void()> startCrashReportSession;
    };

    explicit Orvelle_HelperAppDelegate(Environment environment);
    ~Orvelle_HelperAppDelegate();

    OVLNewsSwitch &newsSwitch() { return newsSwitch_; }
    void setNewsManager(OVLNewsManager *manager) { newsManager_ = manager; }

    // Command and application path as read from the command line.
    void applicationDidFinishLaunching(const std::optional<std::string> &command,
                                       const std::optional<std::string> &appPath);
    void applicationWillTerminate();

    std::optional<std::string> copyAppToInstallLocation();
    void setWatchedApp(const std::optional<std::string> &path);
    bool terminateIfEqualHelperRunning();
    void quitAllOtherHelpers();
    void terminateApp();
    // Any thread.
    void launchClient() { launcher_.launchClient(); }

    void onOVLHelperNewsToggle(bool off);
    void onOVLHelperNewsToggleWithNotification(const std::string &payload);

    std::optional<std::string> clientAppPath() const;
    const std::string &watchedAppVersion() const { return watchedAppVersion_; }
    std::uint16_t serverPort() const { return serverPort_; }
    bool terminating() const { return quitRequested_; }

  private:
    void runInstaller();
    void runStopper();
    void runWatcher(const std::optional<std::string> &appPath);
    void startWatcherThreads();
    void runServer();
    void checkForStop();
    void requestQuit();

    Environment environment_;
    OVLNewsSwitch newsSwitch_;
    OVLNewsManager *newsManager_ = nullptr;
    OVLClientLauncher launcher_;

    mutable std::mutex pathMutex_;
    std::optional<std::string> clientAppPath_;
    std::string watchedAppVersion_; // set before the server thread starts

    std::atomic<bool> serverRunning_{false};
    std::atomic<std::uint16_t> serverPort_{0};
    std::thread serverThread_;
    std::thread stopWatchThread_;
    std::mutex stopMutex_;
    std::condition_variable stopCondition_;
    bool stopping_ = false;
    bool quitRequested_ = false;
    bool crashReportSession_ = false;

    Platform::ScopedObserver launchObserver_;
    Platform::DistributedNotifications::Token newsToggleObserver_ = 0;
    unsigned watcherTimeout_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
