/*
 * Starts applications, finds those already running and tells observers when they start and end; it
 * also passes desktop requests on, such as opening an address or revealing a file. A launch or a
 * scan of /proc hands the process to watchProcess(), which files it under its pid in watched_ and
 * watches_. When it ends, a main-loop source calls ended(), which drops both entries and posts to
 * the termination observers. Notices are queued on MainQueue with a weak hold on alive_, so one
 * left over after destruction does nothing. The maps have no lock and ends are seen only while the
 * main loop runs, so calls belong on the main thread.
 */
#include "Platform/System/Workspace.hpp"

#include "Platform/System/Bundle.hpp"
#include "Platform/System/LocalProgram.hpp"

#include "Platform/Core/MainQueue.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

namespace fs = std::filesystem;

namespace Platform {

namespace {

// A key the bundle lacks is held as "", so callers test for empty before they use one.
struct BundleKeys {
    std::string executable;
    std::string identifier;
};

// Just the two keys a launch needs.
std::optional<BundleKeys> readBundleKeys(const fs::path &bundlePath)
{
    const auto bundle = Bundle::open(bundlePath.string());
    // A bundle that opens but has an empty info dictionary counts as no bundle at all.
    if (!bundle || bundle->infoDictionary().empty())
        return std::nullopt;
    return BundleKeys{bundle->executableName().value_or(""), bundle->identifier().value_or("")};
}

// Codes in use here: 1 not a bundle, 2 no executable that can be run, 4 address refused, 5 the
// address handler could not be started.
Error workspaceError(int code, const std::string &message)
{
    return Error{"Workspace", code, message, {}};
}

// "/x/Game.app/Contents/MacOS/Game" -> "/x/Game.app".
std::optional<std::string> bundleOfExecutable(const std::string &path)
{
    // The marker is 20 characters long, so marker + 20 is where the executable's name starts. A
    // further slash means a file in a subfolder, which is not taken as the bundle's executable.
    // rfind picks the innermost bundle when one lies inside another.
    const auto marker = path.rfind(".app/Contents/MacOS/");
    if (marker == std::string::npos || path.find('/', marker + 20) != std::string::npos)
        return std::nullopt;
    // Keeps the 4 characters of ".app": in "/x/Game.app/Contents/MacOS/Game" the marker is at 7,
    // and the first 11 characters are "/x/Game.app".
    return path.substr(0, marker + 4);
}

std::vector<std::string> commandLine(const fs::path &proc)
{
    std::ifstream file(proc / "cmdline", std::ios::binary);
    std::vector<std::string> words;
    // Arguments are separated by NUL bytes, so one that contains blanks stays a single word. A
    // file that cannot be read gives an empty list.
    for (std::string word; std::getline(file, word, '\0');)
        words.push_back(word);
    return words;
}

// The session bus a process was started in, as its environment names it; nullopt when it
// names none (or cannot be read).
std::optional<std::string> sessionBusOf(const fs::path &proc)
{
    std::ifstream file(proc / "environ", std::ios::binary);
    constexpr std::string_view name = "DBUS_SESSION_BUS_ADDRESS=";
    // rfind from position 0 matches only at the start of the entry, so a variable that merely
    // holds this name in its value is passed over.
    for (std::string entry; std::getline(file, entry, '\0');)
        if (entry.rfind(name, 0) == 0)
            return entry.substr(name.size());
    return std::nullopt;
}

// Whether a process of this user belongs to another desktop session than this program's: one
// on a session bus of its own. A process that names no bus is taken as this session's.
bool inAnotherSession(const fs::path &proc)
{
    const char *ours = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Without a bus of our own there is nothing to compare, and every process counts as this
    // session's.
    if (!ours || !*ours)
        return false;
    const auto theirs = sessionBusOf(proc);
    return theirs && *theirs != ours;
}

// The interpreter a script's "#!" line names, or nothing when the file is no script.
std::optional<fs::path> interpreterOf(const std::string &script)
{
    std::ifstream file(script, std::ios::binary);
    std::string line;
    if (!std::getline(file, line) || line.rfind("#!", 0) != 0)
        return std::nullopt;
    const auto start = line.find_first_not_of(" \t", 2);
    if (start == std::string::npos)
        return std::nullopt;
    // "#! /usr/bin/env bash" has start 3 and the next blank at 15, which gives "/usr/bin/env".
    // When nothing follows the name, the oversized length is cut at the end of the line; '\r' is a
    // stop too, for lines ending in CR LF.
    return fs::path(line.substr(start, line.find_first_of(" \t\r", start) - start));
}

// The bundle a process runs: its executable's, or, for a script the kernel started through
// its interpreter, the script's when that process is the very interpreter the script names
// and the script is the word the kernel put after it. A program that merely names a bundle's
// executable among its arguments ("tail <path>") is not that bundle.
std::optional<std::string> bundleOfProcess(const fs::path &proc)
{
    std::error_code ec;
    // This link cannot be read for kernel threads, for processes that have just ended or for those
    // we may not inspect; they count as running no bundle.
    const fs::path executable = fs::read_symlink(proc / "exe", ec);
    if (ec)
        return std::nullopt;
    if (auto bundle = bundleOfExecutable(executable.string()))
        return bundle;
    const auto words = commandLine(proc);
    // "interpreter [one option] script": the kernel passes at most one option from "#!".
    for (std::size_t i = 1; i < words.size() && i < 3; ++i) {
        // words[0] is the interpreter's own name, so only words 1 and 2 are tried. In "/bin/sh -e
        // /x/Game.app/Contents/MacOS/Game" word 1 lies in no bundle and word 2 does.
        auto bundle = bundleOfExecutable(words[i]);
        if (!bundle)
            continue;
        const auto interpreter = interpreterOf(words[i]);
        // equivalent() compares the files themselves, not their names, so an interpreter named
        // through a symbolic link still matches the resolved path in "exe".
        if (interpreter && fs::equivalent(*interpreter, executable, ec))
            return bundle;
        // The first word that lies in a bundle decides; a later one is not tried.
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Owns what it takes to wait for one process: the main-loop source and, for a process that is not
// our child, perhaps a pidfd. Erasing it from watches_ ends the wait but leaves the process alone.
struct Workspace::Watch {
    guint source = 0;
    int pidfd = -1;
    ~Watch()
    {
        // The source goes before the descriptor is closed, so that the main loop never polls a
        // closed or reused number. A source of 0 means that there is none to remove.
        if (source)
            g_source_remove(source);
        if (pidfd >= 0)
            close(pidfd);
    }
};

namespace {

// Passed to the source callbacks. The source owns it: its destroy function deletes it whether the
// callback ran or the source was removed early.
struct WaitContext {
    Workspace *workspace;
    std::weak_ptr<bool> alive;
    pid_t pid;
};

} // namespace

Workspace &Workspace::shared()
{
    static Workspace instance;
    return instance;
}

Workspace::Workspace() : alive_(std::make_shared<bool>(true)) {}

Workspace::~Workspace()
{
    // Dropping alive_ turns notices still queued by post() into no-ops. Clearing watches_ then
    // takes the sources off the main loop, so no callback can reach this object afterwards. The
    // applications themselves keep running.
    alive_.reset();
    watches_.clear();
}

std::optional<RunningApplication> Workspace::launchApplication(const std::string &bundlePath,
                                                               const std::vector<std::string> &arguments,
                                                               Error *error)
{
    auto fail = [&](int code, const std::string &message) -> std::optional<RunningApplication> {
        if (error)
            *error = workspaceError(code, message);
        return std::nullopt;
    };
    const fs::path bundle = fs::absolute(bundlePath).lexically_normal();
    // The kind is settled before any bundle is read; only None goes on to the bundle checks below.
    switch (LocalProgram::kindOf(bundle.string())) {
    case LocalProgram::Kind::DesktopEntry: {
        const auto pid = LocalProgram::launchDesktopEntry(bundle.string(), arguments, error);
        if (!pid)
            return std::nullopt;
        // A desktop entry has no bundle identifier, so runningApplications() cannot find it later
        // by one.
        RunningApplication application{bundle.string(), {}, *pid};
        // Without a positive pid there is nothing to wait for: the launch observers still run, but
        // no termination notice will follow.
        if (*pid > 0)
            watchProcess(application, false);
        post(launchObservers_, application);
        return application;
    }
    case LocalProgram::Kind::AppImage:
    case LocalProgram::Kind::Executable:
        // Games look for their data beside themselves.
        return startChild(bundle.string(), {}, bundle.string(), arguments, bundle.parent_path().string(), error);
    case LocalProgram::Kind::None:
        break;
    }
    const auto keys = readBundleKeys(bundle);
    if (!keys)
        return fail(1, "\u201c" + bundlePath + "\u201d is not an application bundle");
    // The executable's name comes from the bundle: it must name a file in Contents/MacOS.
    if (keys->executable.empty() || keys->executable.find('/') != std::string::npos ||
        keys->executable == "." || keys->executable == "..")
        return fail(2, "\u201c" + bundlePath + "\u201d names no usable executable");
    const fs::path executable = bundle / "Contents/MacOS" / keys->executable;
    struct stat info {};
    // stat() follows links, so a link to a regular file passes, while a folder does not, though
    // its execute bit would satisfy access() alone.
    if (stat(executable.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || access(executable.c_str(), X_OK) != 0)
        return fail(2, "The executable of \u201c" + bundlePath + "\u201d is missing or cannot be run");

    return startChild(bundle.string(), keys->identifier, executable.string(), arguments, {}, error);
}

std::optional<RunningApplication> Workspace::startChild(const std::string &path, const std::string &identifier,
                                                        const std::string &program,
                                                        const std::vector<std::string> &arguments,
                                                        const std::string &folder, Error *error)
{
    const auto pid = LocalProgram::spawnInOwnSession(program, arguments, folder, error);
    if (!pid)
        return std::nullopt;
    RunningApplication application{path, identifier, *pid};
    // This only registers a source that fires from the main loop, so even for a program that ends
    // at once the launch is posted before ended() posts its end.
    watchProcess(application, true);
    post(launchObservers_, application);
    return application;
}

void Workspace::watchProcess(const RunningApplication &application, bool ownChild)
{
    const pid_t pid = application.processIdentifier;
    // One watch per pid: a second would report the same end twice. The entry made first stays,
    // with the path and identifier it was given.
    if (watches_.count(pid))
        return;
    auto watch = std::make_unique<Watch>();
    // Not freed here: the source created below takes it over together with its delete function.
    auto *context = new WaitContext{this, alive_, pid};
    if (ownChild) {
        // Our own child: GLib reaps it and tells us when it ends.
        watch->source = g_child_watch_add_full(
            G_PRIORITY_DEFAULT, pid,
            [](GPid, gint, gpointer data) {
                auto *context = static_cast<WaitContext *>(data);
                if (!context->alive.lock())
                    return;
                // The source goes by itself after this callback, so its id is cleared first;
                // otherwise ~Watch, run from ended(), would remove it as well.
                context->workspace->watches_.at(context->pid)->source = 0;
                context->workspace->ended(context->pid);
            },
            context, [](gpointer data) { delete static_cast<WaitContext *>(data); });
    } else if ((watch->pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) >= 0) {
        // Someone else's process: its pidfd becomes readable when it ends.
        watch->source = g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, watch->pidfd, G_IO_IN,
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto *context = static_cast<WaitContext *>(data);
                // Same order as for a child: clear the id, then let ended() destroy the Watch,
                // which closes the pidfd.
                context->workspace->watches_.at(context->pid)->source = 0;
                context->workspace->ended(context->pid);
                return G_SOURCE_REMOVE;
            },
            context, [](gpointer data) { delete static_cast<WaitContext *>(data); });
    } else {
        // No pidfd (old kernel): look once a second.
        watch->source = g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, 1,
            [](gpointer data) -> gboolean {
                auto *context = static_cast<WaitContext *>(data);
                // Signal 0 sends nothing and only asks whether the pid exists. Only ESRCH means
                // gone; an error such as EPERM still proves that there is a process, so the timer
                // goes on.
                if (::kill(context->pid, 0) == 0 || errno != ESRCH)
                    return G_SOURCE_CONTINUE;
                context->workspace->watches_.at(context->pid)->source = 0;
                context->workspace->ended(context->pid);
                return G_SOURCE_REMOVE;
            },
            context, [](gpointer data) { delete static_cast<WaitContext *>(data); });
    }
    // The callbacks look the pid up with at(), which throws when it is missing. They run only from
    // the main loop, by which time both maps have been filled.
    watches_[pid] = std::move(watch);
    watched_[pid] = application;
}

void Workspace::ended(pid_t pid)
{
    const auto found = watched_.find(pid);
    if (found == watched_.end())
        return;
    // Copied because the erase below destroys the entry, while the notice needs its path,
    // identifier and pid.
    const RunningApplication application = found->second;
    watched_.erase(found);
    // Both entries must go, or a later process that gets the same pid would be taken as already
    // watched.
    watches_.erase(pid);
    post(terminationObservers_, application);
}

void Workspace::post(const std::map<int, Observer> &observers, const RunningApplication &application)
{
    std::weak_ptr<bool> alive = alive_;
    // Captures the address of the observer map, not its contents, so observers added or removed
    // before the job runs are taken into account. The map is a member, hence the check of alive
    // before it is touched.
    MainQueue::async([this, alive, kind = &observers, application] {
        if (!alive.lock())
            return;
        const auto copy = *kind; // an observer may remove itself
        // The copy fixes the round: an observer that an earlier one has just removed is still
        // called this time.
        for (const auto &[token, observer] : copy)
            observer(application);
    });
}

std::vector<RunningApplication> Workspace::runningApplications(const std::string &bundleIdentifier)
{
    std::vector<RunningApplication> found;
    // Desktop entries and bundles without an identifier are stored with "", so an empty request
    // would match all of them.
    if (bundleIdentifier.empty())
        return found;
    // Known processes come from the table, both our children and those an earlier scan found. One
    // that has just ended is still listed until the main loop handles its end.
    for (const auto &[pid, application] : watched_)
        if (application.bundleIdentifier == bundleIdentifier)
            found.push_back(application);

    std::map<std::string, std::string> identifiers; // bundle path -> identifier, per scan
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator("/proc", ec)) {
        const auto name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes; "self" or "meminfo" are skipped.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const pid_t pid = std::atoi(name.c_str());
        struct stat info {};
        // Watched pids were dealt with above and would be listed twice. A failing stat() means
        // that the process went away after the folder was read. The owner of the /proc entry tells
        // whose process it is.
        if (watched_.count(pid) || stat(entry.path().c_str(), &info) != 0 || info.st_uid != getuid())
            continue;
        const std::optional<std::string> bundle = bundleOfProcess(entry.path());
        if (!bundle)
            continue;
        // Several processes may share a bundle, so its keys are read once per scan. A bundle that
        // cannot be read is kept as "", which never equals the identifier asked for.
        if (!identifiers.count(*bundle)) {
            const auto keys = readBundleKeys(*bundle);
            identifiers[*bundle] = keys ? keys->identifier : "";
        }
        // The environment is read only for the bundle asked about.
        if (identifiers[*bundle] != bundleIdentifier || inAnotherSession(entry.path()))
            continue;
        RunningApplication application{*bundle, bundleIdentifier, pid};
        // A mere query thus has a lasting effect: the termination observers will hear of this
        // process too, though no launch was posted for it.
        watchProcess(application, false);
        found.push_back(application);
    }
    return found;
}

unsigned Workspace::isApplicationRunning(const std::string &bundleIdentifier, bool returnCount)
{
    const auto count = static_cast<unsigned>(runningApplications(bundleIdentifier).size());
    // With three running, the answer is 3 when the count is wanted and 1 otherwise; the scan is
    // the same in both cases.
    return returnCount ? count : (count > 0 ? 1 : 0);
}

void Workspace::terminateRunningApps(const std::string &bundleIdentifier)
{
    // Only sends the signal. The entries stay in the table until each watch sees its process end,
    // and the termination observers run then.
    for (const auto &application : runningApplications(bundleIdentifier))
        ::kill(application.processIdentifier, SIGTERM);
}

void Workspace::killAllRunningApps(const std::string &bundleIdentifier)
{
    for (const auto &application : runningApplications(bundleIdentifier))
        ::kill(application.processIdentifier, SIGKILL);
}

int Workspace::addLaunchObserver(Observer observer)
{
    launchObservers_[nextToken_] = std::move(observer);
    // Both kinds of observer draw from this one counter, so no token occurs in both maps and
    // removeObserver() can erase from each without knowing the kind.
    return nextToken_++;
}

int Workspace::addTerminationObserver(Observer observer)
{
    terminationObservers_[nextToken_] = std::move(observer);
    return nextToken_++;
}

void Workspace::removeObserver(int token)
{
    launchObservers_.erase(token);
    terminationObservers_.erase(token);
}

bool Workspace::openURL(const std::string &url, bool fromOutside, Error *error)
{
    gchar *scheme = g_uri_parse_scheme(url.c_str());
    gchar *down = scheme ? g_ascii_strdown(scheme, -1) : nullptr;
    const std::string lowered = down ? down : "";
    g_free(down);
    g_free(scheme);
    // From inside the program any scheme goes through to its handler; the http and https limit
    // applies only when fromOutside is set.
    if (lowered.empty() || (fromOutside && lowered != "http" && lowered != "https")) {
        if (error)
            *error = workspaceError(4, "The address \u201c" + url + "\u201d cannot be opened");
        return false;
    }
    GError *launchError = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &launchError)) {
        if (error)
            *error = workspaceError(5, launchError->message);
        g_error_free(launchError);
        return false;
    }
    return true;
}

namespace {

// Calls a method on the session bus; done(answered) runs in the main context once a reply
// (or an error, or no bus at all) is in. Takes the floating parameters.
void callSessionBus(const char *name, const char *path, const char *interface, const char *method,
                    GVariant *parameters, GDBusCallFlags flags, std::function<void(bool)> done)
{
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) {
        // Nobody else will take the floating parameters on this path, so they are sunk and
        // released here. done then runs before the function returns, unlike on the path below.
        g_variant_unref(g_variant_ref_sink(parameters));
        done(false);
        return;
    }
    // Consumes the floating parameters. The limit of 5000 milliseconds turns a service that never
    // replies into an error, so done is still called.
    g_dbus_connection_call(
        bus, name, path, interface, method, parameters, nullptr, flags, 5000, nullptr,
        [](GObject *source, GAsyncResult *result, gpointer data) {
            // The function crosses the C callback as a heap pointer; taking it into a unique_ptr
            // frees it after its single call.
            std::unique_ptr<std::function<void(bool)>> next(static_cast<std::function<void(bool)> *>(data));
            GVariant *reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
            if (reply)
                g_variant_unref(reply);
            (*next)(reply != nullptr);
        },
        new std::function<void(bool)>(std::move(done)));
    // The pending call holds its own reference to the connection, so ours can go before the reply
    // is in.
    g_object_unref(bus);
}

} // namespace

void Workspace::revealFile(const std::string &path, std::function<void(bool)> completion)
{
    // The result is always queued, even when it is known at once, so the completion is not called
    // from inside revealFile().
    auto finish = [completion](bool success) {
        if (completion)
            MainQueue::async([completion, success] { completion(success); });
    };
    GFile *file = g_file_new_for_path(fs::absolute(path).c_str());
    gchar *uri = g_file_get_uri(file);
    GFile *parent = g_file_get_parent(file);
    // Only the root folder has no parent; it then stands in for its own folder.
    gchar *parentUri = parent ? g_file_get_uri(parent) : g_strdup(uri);
    const bool exists = g_file_query_exists(file, nullptr);
    g_object_unref(file);
    if (parent)
        g_object_unref(parent);
    const std::string itemUri = uri, folderUri = parentUri;
    g_free(uri);
    g_free(parentUri);
    // Stops here for a missing item, so that its folder is not opened and reported as a success.
    if (!exists) {
        finish(false);
        return;
    }

    // The fallback when ShowItems gets no reply; success then means only that a handler for the
    // folder was started.
    auto openFolder = [folderUri, finish] {
        finish(g_app_info_launch_default_for_uri(folderUri.c_str(), nullptr, nullptr));
    };
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", itemUri.c_str());
    // "(ass)" is the list of item addresses followed by a startup id, left empty. g_variant_new()
    // uses up the builder, so it needs no clearing.
    callSessionBus("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                   "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
                   G_DBUS_CALL_FLAGS_NONE, [openFolder, finish](bool shown) {
                       if (shown)
                           finish(true);
                       else
                           openFolder();
                   });
}

void Workspace::activateApplication(const RunningApplication &application,
                                    std::function<void(bool)> completion)
{
    auto finish = [completion](bool answered) {
        if (completion)
            MainQueue::async([completion, answered] { completion(answered); });
    };
    const auto &identifier = application.bundleIdentifier;
    // The identifier serves as a bus name below, so one that is not valid as such, for instance a
    // single word without a dot, answers false without a call.
    if (!g_application_id_is_valid(identifier.c_str())) {
        finish(false);
        return;
    }
    // The object path of a GApplication-style service: "/" + the identifier, dots as
    // slashes, dashes as underscores.
    std::string objectPath = "/" + identifier;
    // "org.example.my-game" becomes "/org/example/my_game"; a dash is not allowed in an object
    // path.
    for (auto &c : objectPath)
        c = c == '.' ? '/' : c == '-' ? '_' : c;
    GVariantBuilder platformData;
    g_variant_builder_init(&platformData, G_VARIANT_TYPE("a{sv}"));
    // NO_AUTO_START keeps the bus from starting a service for this name: only an application
    // already on the bus can answer. The dictionary sent as platform data is empty.
    callSessionBus(identifier.c_str(), objectPath.c_str(), "org.freedesktop.Application", "Activate",
                   g_variant_new("(a{sv})", &platformData), G_DBUS_CALL_FLAGS_NO_AUTO_START, finish);
}

void Workspace::openApplication(const std::string &bundlePath, const std::vector<std::string> &arguments,
                                OpenOptions options, OpenCompletion completion)
{
    // Answered at once, on this thread: the launcher may be waiting for it right here.
    auto finish = [completion](std::optional<RunningApplication> application, std::optional<Error> error) {
        if (completion)
            completion(std::move(application), std::move(error));
    };
    const auto keys = readBundleKeys(fs::absolute(bundlePath).lexically_normal());
    // Without keys or an identifier there is nothing to search by, so control goes straight to
    // launchApplication(), which also handles the kinds that are no bundle and words the error.
    if (keys && !keys->identifier.empty() && !options.createsNewInstance) {
        const auto running = runningApplications(keys->identifier);
        if (!running.empty()) {
            // The outcome of the activation is not waited for; the running application is reported
            // either way. When several run, the first in the list is taken.
            if (options.activates)
                activateApplication(running.front());
            finish(running.front(), std::nullopt);
            return;
        }
    }
    Error error;
    auto launched = launchApplication(bundlePath, arguments, &error);
    // Exactly one of the two is filled: the application on success, the error on failure.
    finish(launched, launched ? std::nullopt : std::optional(error));
}

bool Workspace::isReadOnlyVolume(const std::string &path)
{
    struct statvfs info {};
    // An empty path or a failed lookup answers false, the same as a writable volume.
    return !path.empty() && statvfs(path.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY);
}

} // namespace Platform
