/*
 * Runs one of three roles, picked by the launch command. The installer and the stopper do their
 * work and request a quit; the watcher waits a short delay, then runs a server thread and a thread
 * that polls for the watched application. Neither thread quits the process itself: each posts to
 * the main queue with a weak reference to alive_, which shows whether the delegate still exists.
 * The watched path is shared under pathMutex_. applicationWillTerminate joins both threads and can
 * be called twice, as the destructor calls it again.
 */
#include "Client/Helper/Orvelle_HelperAppDelegate.hpp"

#include "Client/Foundation/OVLSharedStoreSite.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDSharedPreferences.hpp"
#include "Client/Helper/LoginItems.hpp"
#include "Client/Helper/OVLHelperInstaller.hpp"
#include "Client/Helper/OVLHelperKeys.hpp"
#include "Client/Helper/OVLLocalServer.hpp"
#include "Client/Helper/OVLNewsManager.hpp"
#include "Client/Helper/OVLNotificationFile.hpp"
#include "Client/Helper/OVLStoreSite.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/Trash.hpp"
#include "Platform/System/Workspace.hpp"

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <gio/gio.h>
#include <glib.h>
#include <unistd.h>
#include <utility>

namespace {

std::string parentPath(std::string path, int levels)
{
    // Each level strips one path component, but a trailing slash would use up a level of its own.
    std::filesystem::path folder(path);
    for (int i = 0; i < levels; ++i)
        folder = folder.parent_path();
    return folder.string();
}

} // namespace

double OVLParseBuildDate(const std::string &compilerDate)
{
    static const char *months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char month[4] = {};
    int day = 0;
    int year = 0;
    char rest = 0;
    // Exactly three conversions must succeed. The final %c matches only when text follows the
    // year, so "Nov  2 2026" gives 3 and passes, while "Nov 2 2026x" gives 4 and is refused.
    if (std::sscanf(compilerDate.c_str(), "%3s %d %d%c", month, &day, &year, &rest) != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (std::string(month) != months[m])
            continue;
        // GLib months start at 1, so "Nov", found at m = 10, is passed as 11. A day the month
        // lacks, such as Feb 30, gives null and so the result 0.
        GDateTime *date = g_date_time_new_local(year, m + 1, day, 0, 0, 0);
        if (!date)
            return 0;
        const double seconds = static_cast<double>(g_date_time_to_unix(date));
        g_date_time_unref(date);
        return seconds;
    }
    return 0;
}

Orvelle_HelperAppDelegate::Orvelle_HelperAppDelegate(Environment environment)
    : environment_(std::move(environment)),
      launcher_(*environment_.workspace, *environment_.notifications, [this] { return clientAppPath(); })
{
}

Orvelle_HelperAppDelegate::~Orvelle_HelperAppDelegate()
{
    *alive_ = false;
    // A pending delayed start holds a pointer to this object, so it has to be removed before the
    // object goes. Removing the source also frees its callback.
    if (watcherTimeout_)
        g_source_remove(watcherTimeout_);
    // The news manager may be gone already; its owner stops it.
    newsManager_ = nullptr;
    applicationWillTerminate();
}

std::optional<std::string> Orvelle_HelperAppDelegate::clientAppPath() const
{
    // The stop-watch thread reads the path too, so the caller gets a copy that stays valid after
    // the lock is released.
    std::lock_guard lock(pathMutex_);
    return clientAppPath_;
}

void Orvelle_HelperAppDelegate::requestQuit()
{
    // Only the first request reaches environment_.quit. The flag stays set afterwards, and the
    // installer and the watcher test it to stop half way. It is a plain bool, which is why the
    // worker threads go through the main queue.
    if (quitRequested_)
        return;
    quitRequested_ = true;
    if (environment_.quit)
        environment_.quit();
}

void Orvelle_HelperAppDelegate::applicationDidFinishLaunching(const std::optional<std::string> &givenCommand,
                                                              const std::optional<std::string> &givenAppPath)
{
    Platform::UserDefaults &defaults = *environment_.defaults;
    VDLog(VDLogLevelInfo, "Orvelle Helper Starting...");
    // The server's callbacks post this notification instead of calling the delegate directly.
    launchObserver_ = Platform::ScopedObserver(
        Platform::NotificationCenter::defaultCenter(),
        Platform::NotificationCenter::defaultCenter().addObserver(
            OVLLaunchClientNotification, [this](const Platform::Notification &) { launchClient(); }));
    if (defaults.objectForKey(OVLFirstRunDateKey).isNull()) {
        // A helper that was installed before this key existed gets no first-week grace. (The
        // epoch rather than an earlier date: property-list dates hold 32-bit seconds.)
        const bool upgrade = !defaults.objectForKey(OVLPathToOwnerKey).isNull();
        defaults.setObject(Platform::Value(upgrade ? Platform::Date{0.0} : Platform::Date::now()),
                           OVLFirstRunDateKey);
    }
    std::optional<std::string> command = givenCommand;
    std::optional<std::string> appPath = givenAppPath;
    // Without a command, a given path is ignored as well: the one that runInstaller stored under
    // OVLPathToOwnerKey is used.
    if (!command) {
        command = "startWithPath";
        appPath = defaults.stringForKey(OVLPathToOwnerKey);
    }
    if (*command == "start")
        runInstaller();
    else if (*command == "stop")
        runStopper();
    else if (*command == "startWithPath")
        runWatcher(appPath);
}

void Orvelle_HelperAppDelegate::runInstaller()
{
    // This has to come before quitAllOtherHelpers, which would end the very helper found here.
    // When one of the same version is running, it stays and this process leaves.
    if (terminateIfEqualHelperRunning())
        return;
    quitAllOtherHelpers();
    // No path means the application that this helper's bundle lies in.
    setWatchedApp(std::nullopt);
    if (quitRequested_)
        return;
    const auto installed = copyAppToInstallLocation();
    const auto client = clientAppPath();
    if (installed && client) {
        // Stored for later starts without a command, such as the one from the login item. The
        // child started below gets the same path as an argument.
        environment_.defaults->setObject(Platform::Value(*client), OVLPathToOwnerKey);
        environment_.defaults->synchronize();
        const auto bundle = Platform::Bundle::open(*installed);
        const auto executable = bundle ? bundle->executablePath() : std::nullopt;
        if (executable) {
            // The array borrows its pointers from executable and client, so both must outlive the
            // call below. The closing nullptr ends the list.
            const char *argv[] = {executable->c_str(), "-command",      "startWithPath",
                                  "-apppath",          client->c_str(), nullptr};
            GError *error = nullptr;
            // Dropping the GSubprocess reference does not end the child. As a watcher, the child
            // first signals the other helpers, so this process may get a SIGTERM while it is
            // already quitting.
            GSubprocess *child = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDIN_INHERIT, &error);
            if (child)
                g_object_unref(child);
            else {
                VDLog(VDLogLevelError, "Cannot start the installed helper: {}", error->message);
                g_error_free(error);
            }
        }
    }
    // Reached whether or not the copy or the start worked: the installer does not stay on as a
    // watcher.
    requestQuit();
}

void Orvelle_HelperAppDelegate::runStopper()
{
    // The other helpers are signalled first; terminateApp then queues the removal of the login
    // item and the quit.
    quitAllOtherHelpers();
    terminateApp();
}

void Orvelle_HelperAppDelegate::runWatcher(const std::optional<std::string> &appPath)
{
    // The newest watcher replaces the others. They are signalled but not waited for; watcherDelay
    // gives them time to end before the server here starts.
    quitAllOtherHelpers();
    if (!appPath) {
        VDLog(VDLogLevelError, "applicationDidFinishLaunching: Error: No Watched App Path Was Specified");
        requestQuit();
        return;
    }
    VDLog(VDLogLevelInfo, "Starting crash-reporting session");
    crashReportSession_ = true;
    if (environment_.startCrashReportSession)
        environment_.startCrashReportSession();
    // Has to come before startWatcherThreads: it sets the version that the server thread reads
    // without a lock, and requests a quit when no usable application is found.
    setWatchedApp(appPath);
    if (quitRequested_)
        return;
    std::weak_ptr<bool> alive = alive_;
    auto begin = [this, alive] {
        // A quit may have been requested during the delay. Starting the threads then would only
        // leave more to stop.
        if (!alive.lock() || quitRequested_)
            return;
        startWatcherThreads();
        const LoginItems loginItems = LoginItems::forRunningHelper();
        if (!loginItems.appPathFoundInLoginItems()) {
            loginItems.deleteAppFromLoginItems();
            loginItems.addAppToLoginItems();
        }
        const auto shared = environment_.defaults->persistentDomainForName(OVLSharedDefaultsDomain);
        const Platform::Value *off =
            shared ? Platform::find(*shared, VDSharedPreferences::newsDisabledKey) : nullptr;
        // A missing domain or key counts as news switched on. The switch is set before the manager
        // starts, so that it starts from the stored choice.
        newsSwitch_.setOff(off && off->boolValue());
        if (newsManager_)
            newsManager_->start();
        newsToggleObserver_ =
            environment_.notifications->addObserver(VDSharedPreferences::clientToggleNotification,
                                                    [this](const std::string &, const std::string &payload) {
                                                        onOVLHelperNewsToggleWithNotification(payload);
                                                    });
    };
    // The main loop keeps turning meanwhile: the delay must not stall a quit request.
    watcherTimeout_ = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(environment_.watcherDelay * 1000),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()> *>(data))();
            // Once the source is removed, GLib calls the last function passed here, which deletes
            // the heap-allocated callback. The same happens when the destructor removes the source
            // early.
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>([this, begin] {
            // The source ends when this callback returns. Clearing the number first keeps the
            // destructor from removing a source that no longer exists.
            watcherTimeout_ = 0;
            begin();
        }),
        [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

void Orvelle_HelperAppDelegate::startWatcherThreads()
{
    // Set before the thread exists, because runServer hands the flag to the server as its sign to
    // keep running.
    serverRunning_ = true;
    serverThread_ = std::thread([this] { runServer(); });
    stopWatchThread_ = std::thread([this] { checkForStop(); });
}

std::optional<std::string> Orvelle_HelperAppDelegate::copyAppToInstallLocation()
{
    return OVLCopyAppToInstallLocation(environment_.ownBundlePath);
}

void Orvelle_HelperAppDelegate::setWatchedApp(const std::optional<std::string> &path)
{
    // From "/opt/Orvelle.app/Contents/Library/Orvelle Helper.app", three levels up is
    // "/opt/Orvelle.app".
    const std::string target = path ? *path : parentPath(environment_.ownBundlePath, 3);
    const auto bundle = Platform::Bundle::open(target);
    if (!bundle && path)
        VDLog(VDLogLevelError, "setWatchedApp: Error: Invalid Watched Path Specified: {}", *path);
    if (bundle && !bundle->infoDictionary().empty()) {
        if (const auto version = bundle->shortVersion()) {
            // Written outside the lock, so this method must not run once the server thread has
            // started. The path, which is read across threads, is set under the lock.
            watchedAppVersion_ = *version;
            std::lock_guard lock(pathMutex_);
            clientAppPath_ = target;
        } else {
            // The number tells the source of the bundle: 2 for a path the caller gave, 1 for the
            // enclosing application.
            VDLog(VDLogLevelWarning, "setWatchedApp: Error: Missing versionInfo ({})", path ? 2 : 1);
        }
    }
    // Tests the stored path, not this call's outcome, so a failed call keeps an earlier good path
    // and does not quit.
    if (!clientAppPath()) {
        VDLog(VDLogLevelError, "setWatchedApp: Error: clientAppPath not set. Terminating.");
        requestQuit();
    }
}

bool Orvelle_HelperAppDelegate::terminateIfEqualHelperRunning()
{
    const auto own = Platform::Bundle::open(environment_.ownBundlePath);
    const std::string ownVersion = own ? own->version().value_or("") : "";
    for (const auto &helper : environment_.workspace->runningApplications(environment_.helperIdentifier)) {
        // The list can hold this process too, which would match its own version.
        if (helper.processIdentifier == getpid())
            continue;
        const auto bundle = Platform::Bundle::open(helper.bundlePath);
        // Only an equal version counts. A different one, older or newer, does not hold the
        // installer back.
        if (bundle && bundle->version().value_or("") == ownVersion) {
            requestQuit();
            return true;
        }
    }
    return false;
}

// Sends SIGTERM and returns without waiting; a helper receiving it quits through its main loop.
// Process numbers of 0 or below are skipped because kill() takes 0 as the caller's whole process
// group and -1 as every process it may signal.
void Orvelle_HelperAppDelegate::quitAllOtherHelpers()
{
    // Only this user's helpers are listed, and never this process.
    for (const auto &helper : environment_.workspace->runningApplications(environment_.helperIdentifier))
        if (helper.processIdentifier != getpid() && helper.processIdentifier > 0)
            ::kill(helper.processIdentifier, SIGTERM);
}

void Orvelle_HelperAppDelegate::terminateApp()
{
    std::weak_ptr<bool> alive = alive_;
    // Queued because checkForStop calls this from its own thread. The login item is removed before
    // the quit, so that the next login does not start the helper again.
    Platform::MainQueue::async([this, alive] {
        if (!alive.lock())
            return;
        LoginItems::forRunningHelper().deleteAppFromLoginItems();
        requestQuit();
    });
}

void Orvelle_HelperAppDelegate::runServer()
{
    std::string root = environment_.documentRoot;
    if (root.empty()) {
        // These threads must never throw: an unreadable folder on the way is "not there".
        const std::string resource = environment_.ownBundlePath + "/Contents/Resources/www/ovl";
        std::error_code error;
        if (std::filesystem::is_directory(resource, error))
            root = resource;
        else if (error)
            VDLog(VDLogLevelError, "runServer: Error: {}: {}", resource, error.message());
    }
    int result = 1;
    // Without a serving folder no server runs, and the code goes straight on to the quit request
    // below.
    if (!root.empty()) {
        OVLLocalServer::Settings settings;
        settings.port = environment_.port;
        settings.documentRoot = root;
        settings.watchedVersion = watchedAppVersion_;
        if (const auto address = OVLReadStoreWebSite(*environment_.defaults))
            if (const auto site = OVLStoreSite::fromAddress(*address))
                settings.acceptedOrigins = site->acceptedOrigins();
        settings.listening = [this](std::uint16_t port) { serverPort_ = port; };
        // The file is written before the notification is posted, so that it is in place by the
        // time the application launches.
        auto handOff = [](const Platform::Dictionary &entries, const std::string &kind) {
            OVLWriteNotificationFile(entries, kind);
            Platform::NotificationCenter::defaultCenter().post(OVLLaunchClientNotification);
        };
        auto launch = [] { Platform::NotificationCenter::defaultCenter().post(OVLLaunchClientNotification); };
        OVLLocalServer server(settings, handOff, launch);
        // Blocks this thread for as long as the server runs. It returns after
        // applicationWillTerminate clears the flag, or when the server fails.
        result = server.OVLRunLocalServer(serverRunning_);
    }
    (void)result;
    // The helper does not outlive its endpoint.
    std::weak_ptr<bool> alive = alive_;
    Platform::MainQueue::async([this, alive] {
        if (alive.lock())
            requestQuit();
    });
}

void Orvelle_HelperAppDelegate::checkForStop()
{
    const auto interval = std::chrono::duration<double>(environment_.stopWatchInterval);
    std::unique_lock lock(stopMutex_);
    // A time-out gives false and runs one check; stopping_ gives true and ends the loop. The first
    // check therefore comes a full interval after the start, 300 seconds by default.
    while (!stopCondition_.wait_for(lock, interval, [this] { return stopping_; })) {
        const auto path = clientAppPath();
        // A path that cannot be checked (a folder on it unreadable, a link loop) counts as gone.
        std::error_code error;
        const bool present = path && std::filesystem::exists(*path, error);
        if (error)
            VDLog(VDLogLevelError, "checkForStop: Error: {}: {}", *path, error.message());
        // When there is no path, !present already decides the test and *path is not read. A move
        // to the Trash counts as removal, for the application and for the helper's own bundle.
        if (!present || Platform::Trash::isInTrash(*path) ||
            Platform::Trash::isInTrash(environment_.ownBundlePath)) {
            lock.unlock();
            terminateApp();
            return;
        }
    }
}

void Orvelle_HelperAppDelegate::applicationWillTerminate()
{
    // Both threads must be told to stop before either is joined, or the join would wait on a
    // thread that has no reason to end.
    serverRunning_ = false;
    serverRunning_.notify_all();
    {
        // Setting the flag under the mutex keeps the wake-up from falling between the waiting
        // thread's test of stopping_ and its sleep, where it would be lost for a whole interval.
        std::lock_guard lock(stopMutex_);
        stopping_ = true;
    }
    stopCondition_.notify_all();
    if (serverThread_.joinable())
        serverThread_.join();
    if (stopWatchThread_.joinable())
        stopWatchThread_.join();
    launchObserver_.reset();
    if (newsToggleObserver_) {
        environment_.notifications->removeObserver(newsToggleObserver_);
        // Cleared so that a second call does not remove the observer again.
        newsToggleObserver_ = 0;
    }
    if (newsManager_)
        newsManager_->stop();
    // The exchange makes the closing line appear once, and only for a watcher that opened a
    // session.
    if (std::exchange(crashReportSession_, false))
        VDLog(VDLogLevelInfo, "Ending crash-reporting session");
}

void Orvelle_HelperAppDelegate::onOVLHelperNewsToggle(bool off)
{
    // Takes effect in this process even if the write below fails. The main application is told
    // only after a successful write, so that it does not hear of a state that was not stored.
    newsSwitch_.setOff(off);
    // Locked read-modify-write: a change the main application made meanwhile survives.
    const auto written = environment_.defaults->updatePersistentDomain(
        OVLSharedDefaultsDomain, [off](Platform::Dictionary &domain) {
            domain[VDSharedPreferences::newsDisabledKey] = Platform::Value(off);
            // The date exists only while news is off: switching off stamps the current time,
            // switching on erases it.
            if (off)
                domain[VDSharedPreferences::newsDisabledDateKey] = Platform::Value(Platform::Date::now());
            else
                domain.erase(VDSharedPreferences::newsDisabledDateKey);
        });
    if (written)
        environment_.notifications->post(VDSharedPreferences::helperToggleNotification, off ? "1" : "0");
}

void Orvelle_HelperAppDelegate::onOVLHelperNewsToggleWithNotification(const std::string &payload)
{
    // Any payload other than "1" means on. Nothing is written or posted here, so a change from the
    // main application is not echoed back to it.
    newsSwitch_.setOff(payload == "1");
}
