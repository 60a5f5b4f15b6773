#pragma once
// The application's delegate: owns the launch chain from class set-up to the main window,
// the store web view and the queue of orvelle:// links that wait for the launch.
//
// The chain, each step continuing with the next:
//   initialize -> init -> applicationWillFinishLaunching -> applicationDidFinishLaunching
//   (checkRunningSingleInstance, resetApplication, initPreferences, initCrashReporting)
//   -> checkForRosetta2 -> applicationDidFinishRosetta2 (updateHardwareSpecs,
//   initCookiePolicy, checkIncompatibleSoftware, showEULA) -> "VDEULAClosed" ->
//   applicationDidFinishEULA (moveToApplicationsFolderIfNecessary, doUpdateCheck) ->
//   applicationDidFinishUpdater (once) -> initInstallDirectory, initURLCache, initWebView ->
//   applicationDidFinishWebView -> doXStartup -> "VDXStartupComplete" ->
//   applicationDidFinishXStartup (helper, main window controller, sleep and wake).
// Steps that other work provides live in VDAppDelegate+LaterSteps.cpp and only continue the
// chain until then. Main thread only.

#include "Client/App/VDXStartupWindowController.hpp"
#include "Client/Shell/VDEULANotification.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/System/Power.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Application;
}
class VDArchiveFolderReadAhead;
class VDUIController;
class VDHardwareSpecs;

class VDAppDelegate {
  public:
    struct Options {
        // Store address the run was pointed at (already in the user defaults).
        std::string storeURL;
        // Scales the start-up connection's time-outs (tests shorten them).
        double startupTimeoutScale = 1.0;
        // How long the launch's held work waits for the first store page to be drawn.
        double launchPageDrawSeconds = 1.0;
        // Opens a web page in the user's browser; default: the workspace.
        std::function<void(const std::string &url)> openInBrowser;
        // --reset and --reset-store-view ask the reset questions as the modifier keys do.
        bool resetSwitch = false;
        bool resetStoreViewSwitch = false;
    };

    VDAppDelegate(Gtk::Application &application, Options options);
    virtual ~VDAppDelegate();
    // The process ends with the application: once the library's load has begun, the windows
    // and the library may be left to the process's end. The work that must end first (the
    // update check, a load still under way) ends in prepareForProcessEnd.
    bool mayLeaveToProcessEnd() const;
    void prepareForProcessEnd();
    VDAppDelegate(const VDAppDelegate &) = delete;
    VDAppDelegate &operator=(const VDAppDelegate &) = delete;

    // The delegate of the running application; nullptr when there is none.
    static VDAppDelegate *shared();

    // Class set-up: logging, alert texts, help texts, timers, the endpoint table, the
    // containers' passphrases. Runs first, once per process.
    static void initialize();
    void init();
    void applicationWillFinishLaunching(const std::vector<std::string> &arguments);
    void applicationDidFinishLaunching();
    void checkForRosetta2(bool fromMenu);
    void applicationDidFinishRosetta2();
    void initCookiePolicy();
    void applicationDidFinishEULA();
    void applicationDidFinishUpdater();
    void applicationDidFinishWebView();
    void doXStartup();
    void applicationDidFinishXStartup();
    // The main window's controller and its hidden window, made once: in a pause of the
    // start-up connection, or at its end at the latest.
    void prepareMainWindow();

    // ---- Steps other work provides (VDAppDelegate+LaterSteps.cpp) ----------------------
    void checkRunningSingleInstance();
    void resetApplication();
    void initPreferences();
    void initCrashReporting();
    // Refreshes the specs; logs them unless quiet.
    void updateHardwareSpecs(bool quiet);
    std::string hardwareSpecsAsString() const;
    // Refreshes the specs and the long user agent made from them.
    void updateLongUserAgent();
    void checkIncompatibleSoftware();
    void showEULA();
    void moveToApplicationsFolderIfNecessary();
    void doUpdateCheck();
    void removeQuarantineAndStartHelper();
    void updaterGoOnline();

    // orvelle:// links: held until the launch has gone online or offline.
    void handleURLEvent(const std::string &url);
    void resumeAEEventQueue();

    // Past the single-instance step: this copy is the one that runs.
    bool isPrimaryCopy() const { return primaryCopy_; }
    bool launchChainComplete() const { return launchChainComplete_; }
    void setLaunchChainComplete(bool complete) { launchChainComplete_ = complete; }
    bool parentProcessIsUpdater() const { return parentProcessIsUpdater_; }
    bool quitWarningsDisplayed() const { return quitWarningsDisplayed_; }
    void setQuitWarningsDisplayed(bool shown) { quitWarningsDisplayed_ = shown; }
    VDUIController *uiController() const { return uiController_.get(); }
    VDXStartupWindowController *xStartupController() const { return xStartupController_.get(); }
    // Insertion order kept; filled by updateHardwareSpecs.
    const std::vector<std::pair<std::string, std::string>> &hardwareSpecs() const;

  protected:
    // The three steps the update check's end starts, once.
    virtual void initInstallDirectory();
    virtual void initURLCache();
    virtual void initWebView();

  private:
    // `step`, to run later only while this delegate is still alive.
    std::function<void()> whileAlive(std::function<void()> step);
    void releaseApplication();

    Gtk::Application &application_;
    Options options_;
    bool launchChainComplete_ = false;
    bool primaryCopy_ = false;
    bool holdingApplication_ = false;
    bool parentProcessIsUpdater_ = false;
    bool quitWarningsDisplayed_ = false;
    std::atomic<int> updaterOnce_{0};
    // The application's specs (the long user agent's too).
    VDHardwareSpecs &hardwareSpecs_;
    Platform::ScopedObserver eulaObserver_;
    Platform::ScopedObserver xStartupObserver_;
    std::unique_ptr<VDXStartupWindowController> xStartupController_;
    std::unique_ptr<VDUIController> uiController_;
    // The helper's start if the first page is never drawn: timed from the launch's end.
    std::function<void()> startHelperAtTheLatest_;
    // The library's records, read while the web view and the start-up connection are made.
    std::shared_ptr<VDArchiveFolderReadAhead> libraryReadAhead_;
    std::unique_ptr<Platform::Power> sleepWakeObserver_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
