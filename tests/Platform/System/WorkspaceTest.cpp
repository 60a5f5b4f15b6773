#include "Platform/System/Workspace.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/NoPackageInstaller.hpp"
#include "Platform/System/Task.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;

namespace {

// Both values are pasted in without XML escaping, so callers must pass text free of characters
// such as & and <.
std::string infoPlist(const std::string &executable, const std::string &identifier)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleExecutable</key><string>" +
           executable +
           "</string>"
           "<key>CFBundleIdentifier</key><string>" +
           identifier + "</string></dict></plist>\n";
}

// A game bundle whose executable records its arguments and then waits to be stopped, on a
// pipe no one writes to: a shell that forked meanwhile would show a second copy of the game
// for a moment (the child's command line is the script's until it runs its program).
fs::path makeBundle(const fs::path &folder, const std::string &identifier)
{
    const auto bundle = folder / "Game.app";
    writeFile(bundle / "Contents/Info.plist", infoPlist("Game", identifier));
    // "$@" keeps each argument whole and printf adds a bar after each, so the arguments a and "b
    // c" are recorded as "a|b c|". Both side files are named from $0 and so lie beside the
    // executable. The pipe must exist before the script runs: without it the read would fail at
    // once and the game would end instead of waiting.
    writeFile(bundle / "Contents/MacOS/Game",
              "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.args\"\nread line < \"$0.pipe\"\n", fs::perms(0755));
    ::mkfifo((bundle / "Contents/MacOS/Game.pipe").c_str(), 0600);
    return bundle;
}

// A bundle whose program is sleep(1) itself: its processes run the bundle's executable.
fs::path makeSleepingBundle(const fs::path &folder, const std::string &name, const std::string &identifier)
{
    const auto bundle = folder / (name + ".app");
    writeFile(bundle / "Contents/Info.plist", infoPlist(name, identifier));
    // The path of the program is what the caller gets back, not that of the bundle; the bundle
    // lies three levels up.
    const auto program = bundle / "Contents/MacOS" / name;
    fs::create_directories(program.parent_path());
    // The program has to be a copy: with a symbolic link, /proc/<pid>/exe would name the system's
    // sleep and not a file inside the bundle. The folder is made first because copy_file does not
    // create missing parents.
    fs::copy_file("/bin/sleep", program);
    fs::permissions(program, fs::perms(0755));
    return program;
}

} // namespace

TEST(Workspace, LaunchesBundlesAndWatchesThemByIdentifier)
{
    Workspace workspace;
    // Running applications are counted machine-wide, so parallel test processes must not
    // share the identifier.
    const std::string identifier = "com.example.game" + std::to_string(::getpid());
    const auto bundle = makeBundle(OrvelleTest::makeTemporaryFolder("apps"), identifier);
    std::vector<RunningApplication> launched, ended;
    bool launchedOnMain = true;
    workspace.addLaunchObserver([&](const RunningApplication &app) {
        launched.push_back(app);
        launchedOnMain = launchedOnMain && MainQueue::isMainThread();
    });
    workspace.addTerminationObserver([&](const RunningApplication &app) { ended.push_back(app); });

    Error error;
    // The second argument holds a space and a semicolon. It must arrive as one argument, with no
    // shell splitting it or running what follows the semicolon.
    const auto first = workspace.launchApplication(bundle.string(), {"-w", "two words; rm"}, &error);
    ASSERT_TRUE(first) << error.message;
    EXPECT_EQ(first->bundleIdentifier, identifier);
    EXPECT_EQ(first->bundlePath, bundle.string());
    // The launch returns before any observer is called; the list fills only once the main loop
    // runs below.
    EXPECT_TRUE(launched.empty()) << "observers run later";
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return launched.size() == 1; }));
    EXPECT_TRUE(launchedOnMain);
    EXPECT_EQ(launched[0].processIdentifier, first->processIdentifier);
    // The shell makes the file before it writes it.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return !readFile(bundle / "Contents/MacOS/Game.args").empty(); }));
    EXPECT_EQ(readFile(bundle / "Contents/MacOS/Game.args"), "-w|two words; rm|");

    // A copy started by someone else is found through /proc, and its end is seen too.
    auto foreign = Task::launch({(bundle / "Contents/MacOS/Game").string(), {}, {}, {}});
    ASSERT_TRUE(foreign);
    // Known only while it runs.
    const pid_t foreignPid = foreign->processIdentifier();
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return workspace.isApplicationRunning(identifier, true) == 2; }));
    // The flag changes the answer for the same two processes: true counts both, false counts one.
    EXPECT_EQ(workspace.isApplicationRunning(identifier, false), 1u);
    EXPECT_EQ(workspace.isApplicationRunning("com.example.other", true), 0u);

    // Stopping goes by identifier, so it reaches the copy launched here and the foreign one alike,
    // and the termination observer hears of both.
    workspace.killAllRunningApps(identifier);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(workspace.isApplicationRunning(identifier, true), 0u);
    // The two may end in either order, so their identifiers are compared as sets.
    std::set<pid_t> endedPids{ended[0].processIdentifier, ended[1].processIdentifier};
    EXPECT_EQ(endedPids, (std::set<pid_t>{first->processIdentifier, foreignPid}));
    foreign->waitUntilExit(OrvelleTest::patience);
}

// A helper is known by the program it runs, not by a path on a command line: a viewer of the
// helper's file is never counted, and so never stopped along with the helpers.
TEST(Workspace, ProgramsThatOnlyNameABundleAreNotItsInstances)
{
    Workspace workspace;
    const std::string identifier = "com.example.helper" + std::to_string(::getpid());
    const auto program = makeSleepingBundle(OrvelleTest::makeTemporaryFolder("apps"), "Helper", identifier);
    // Three steps up from Helper.app/Contents/MacOS/Helper: MacOS, Contents, then Helper.app
    // itself.
    const auto bundle = program.parent_path().parent_path().parent_path();

    auto helper = Task::launch({program.string(), {"600"}, {}, {}});
    // The two viewers name the helper's file in different places, one as the first argument and
    // one after an option, so that neither position on the command line is taken for the program
    // being run.
    auto follower = Task::launch({"/usr/bin/tail", {program.string(), "-f"}, {}, {}});
    auto optionFirst = Task::launch({"/usr/bin/tail", {"-f", program.string()}, {}, {}});
    // Tells whether a task has got as far as running the given program; a freshly forked child
    // still shows its parent's executable. If the link can't be read, the error code makes the
    // answer false instead of throwing, and the caller's loop tries again. Comparing with
    // equivalent also accepts a path that reaches the same file through a link.
    const auto runs = [](const std::shared_ptr<Task> &task, const fs::path &executable) {
        std::error_code ec;
        return fs::equivalent(
            fs::read_symlink("/proc/" + std::to_string(task->processIdentifier()) + "/exe", ec), executable,
            ec);
    };
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
        return runs(helper, program) && runs(follower, "/usr/bin/tail") && runs(optionFirst, "/usr/bin/tail");
    }));

    // All three processes run their final programs by now, so a single look is enough and a viewer
    // counted by mistake would show.
    const auto found = workspace.runningApplications(identifier);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].processIdentifier, helper->processIdentifier());
    EXPECT_EQ(found[0].bundlePath, bundle.string());

    workspace.terminateRunningApps(identifier);
    EXPECT_TRUE(helper->waitUntilExit(OrvelleTest::patience));
    // Looked at only after the helper has ended, when the request to stop has already taken effect
    // on its real target.
    EXPECT_TRUE(follower->isRunning());
    EXPECT_TRUE(optionFirst->isRunning());
    // With -f, tail follows the file without end, so the test has to stop both viewers itself.
    for (const auto &task : {follower, optionFirst}) {
        task->terminate();
        task->waitUntilExit(OrvelleTest::patience);
    }
}

// Only this desktop session's instances count: another session's (on a session bus of its
// own) is neither reported as running nor stopped from here. One that names no bus is ours.
TEST(Workspace, InstancesInAnotherDesktopSessionAreNotThisSessions)
{
    // The value is copied into a string because setenv may invalidate the pointer getenv returned.
    const char *before = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    // Set before the workspace and the tasks are made, so that this process and the children that
    // inherit its environment agree on the session.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/this-session-bus", 1);
    Workspace workspace;
    const std::string identifier = "com.example.session" + std::to_string(::getpid());
    const auto program = makeSleepingBundle(OrvelleTest::makeTemporaryFolder("session"), "Session", identifier);

    // Three copies of one program that differ only in their bus address: the first is given no
    // address of its own, the second is given another one, and the third has the variable removed
    // by env.
    auto ours = Task::launch({program.string(), {"600"}, {}, {}});
    auto other = Task::launch({program.string(), {"600"}, {}, {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/tmp/another"}}});
    // env replaces itself with the program and keeps its process identifier, so the task's
    // identifier is that of the sleeper in the end.
    auto unnamed = Task::launch({"/usr/bin/env", {"-u", "DBUS_SESSION_BUS_ADDRESS", program.string(), "600"}, {}, {}});
    const auto runs = [&program](const std::shared_ptr<Task> &task) {
        std::error_code ec;
        return fs::equivalent(
            fs::read_symlink("/proc/" + std::to_string(task->processIdentifier()) + "/exe", ec), program, ec);
    };
    // Until env has handed over, the third process still runs env's own executable, so the search
    // must wait for all three.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return runs(ours) && runs(other) && runs(unnamed); }));

    std::set<pid_t> found;
    for (const auto &application : workspace.runningApplications(identifier))
        found.insert(application.processIdentifier);
    // The process on the other bus is left out, while the one without an address is counted.
    EXPECT_EQ(found, (std::set<pid_t>{ours->processIdentifier(), unnamed->processIdentifier()}));

    workspace.terminateRunningApps(identifier);
    EXPECT_TRUE(ours->waitUntilExit(OrvelleTest::patience));
    EXPECT_TRUE(unnamed->waitUntilExit(OrvelleTest::patience));
    // Both of this session's instances are gone by now, so the survivor was passed over and not
    // merely slower to end.
    EXPECT_TRUE(other->isRunning());
    other->terminate();
    other->waitUntilExit(OrvelleTest::patience);
    // The environment belongs to the whole process, and later tests use the real session bus. A
    // variable that was unset before is removed again, not left as an empty string.
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", saved->c_str(), 1);
    else
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

TEST(Workspace, OpeningTakesARunningInstanceUnlessANewOneIsAsked)
{
    Workspace workspace;
    const std::string identifier = "com.example.open" + std::to_string(::getpid());
    const auto bundle = makeBundle(OrvelleTest::makeTemporaryFolder("open"), identifier);
    // Holds both parts of the reply, so a test can check that a success carries an application and
    // a failure an error.
    struct Answer {
        std::optional<RunningApplication> application;
        std::optional<Error> error;
    };
    // Returns without running the main loop, so the handler must have been called by the time
    // openApplication returns; otherwise both fields would still be empty.
    auto open = [&](Workspace::OpenOptions options) {
        Answer answer;
        workspace.openApplication(bundle.string(), {}, options, [&](auto application, auto error) {
            answer = {std::move(application), std::move(error)};
        });
        return answer;
    };
    // No instance runs yet, so this opening has to start one.
    const auto first = open({false, false, true});
    ASSERT_TRUE(first.application) << (first.error ? first.error->message : "");
    // The next opening can only take over an instance the workspace is able to find, so wait until
    // this one is counted.
    ASSERT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return workspace.isApplicationRunning(identifier, true) == 1; }));

    // The same process identifier and a count still at 1 show that nothing new was started.
    const auto again = open({false, false, false});
    ASSERT_TRUE(again.application);
    EXPECT_EQ(again.application->processIdentifier, first.application->processIdentifier);
    EXPECT_EQ(workspace.isApplicationRunning(identifier, true), 1u);

    // With the first two options set, a second process starts although one is already running, and
    // the count goes to 2.
    const auto fresh = open({true, true, false});
    ASSERT_TRUE(fresh.application);
    EXPECT_NE(fresh.application->processIdentifier, first.application->processIdentifier);
    EXPECT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return workspace.isApplicationRunning(identifier, true) == 2; }));

    workspace.killAllRunningApps(identifier);
    EXPECT_TRUE(
        OrvelleTest::runMainLoopUntil([&] { return workspace.isApplicationRunning(identifier, true) == 0; }));
    // Called on the spot, with default options and a bundle that does not exist: the handler must
    // still be called, with an error and no application.
    const auto missing = [&] {
        Answer answer;
        workspace.openApplication((bundle.parent_path() / "None.app").string(), {}, {},
                                  [&](auto application, auto error) {
                                      answer = {application, error};
                                  });
        return answer;
    }();
    EXPECT_FALSE(missing.application);
    EXPECT_TRUE(missing.error);
}

TEST(Workspace, RefusesBundlesThatCannotBeLaunched)
{
    Workspace workspace;
    const auto folder = OrvelleTest::makeTemporaryFolder("bad");
    // A script that could run perfectly well, so Escape.app is refused for where its executable
    // lies and not for a missing file or permission. If it ran, it would leave Outside.ran beside
    // itself.
    writeFile(folder / "Outside", "#!/bin/sh\ntouch \"$0.ran\"\n", fs::perms(0755));
    // From Escape.app/Contents/MacOS the three steps up lead to Contents, Escape.app and then the
    // folder holding the bundle, so the name resolves to the Outside script.
    writeFile(folder / "Escape.app/Contents/Info.plist", infoPlist("../../../Outside", "x.escape"));
    writeFile(folder / "NoExec.app/Contents/Info.plist", infoPlist("Game", "x.noexec"));
    // Present, but without the execute permission.
    writeFile(folder / "NoExec.app/Contents/MacOS/Game", "#!/bin/sh\n", fs::perms(0644));
    writeFile(folder / "Broken.app/Contents/Info.plist", "not a plist");
    fs::create_directories(folder / "Empty.app");
    // The last two have no Info.plist at all: Empty.app is a bare folder and Missing.app was never
    // made.
    for (const auto *name : {"Escape.app", "NoExec.app", "Broken.app", "Empty.app", "Missing.app"}) {
        SCOPED_TRACE(name);
        Error error;
        EXPECT_FALSE(workspace.launchApplication((folder / name).string(), {}, &error));
        EXPECT_EQ(error.domain, "Workspace");
        EXPECT_FALSE(error.message.empty());
    }
    EXPECT_FALSE(fs::exists(folder / "Outside.ran"));
}

TEST(Workspace, OpensOnlyWebAddressesFromOutside)
{
    Workspace workspace;
    // Local files, scripts, a custom scheme, an empty string and text without a scheme are all
    // refused with the same code when the second argument is true.
    for (const auto *url : {"file:///etc/passwd", "javascript:alert(1)", "orvelle://x", "", "no scheme"}) {
        Error error;
        EXPECT_FALSE(workspace.openURL(url, true, &error)) << url;
        EXPECT_EQ(error.code, 4) << url;
    }
    Error error;
    // An empty address is refused with the flag off as well.
    EXPECT_FALSE(workspace.openURL("", false, &error));
}

namespace {

// A stand-in service on the real session bus: one object with one interface, under a name.
class SessionBusService {
  public:
    // The object is exported before the name is requested, so a caller that finds the name also
    // finds the object behind it. Only the first interface in the XML is exported.
    SessionBusService(const char *xml, const char *objectPath, const char *busName,
                      GDBusInterfaceMethodCallFunc methodCall)
    {
        // Without a session bus the constructor stops here; the members keep their null and zero
        // values, registered() answers false and the destructor has nothing to undo.
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!bus_)
            return;
        node_ = g_dbus_node_info_new_for_xml(xml, nullptr);
        // GLib copies the table on registration, so a local variable is enough.
        GDBusInterfaceVTable vtable{};
        vtable.method_call = methodCall;
        object_ = g_dbus_connection_register_object(bus_, objectPath, node_->interfaces[0], &vtable, nullptr,
                                                    nullptr, nullptr);
        name_ = g_bus_own_name_on_connection(bus_, busName, G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr,
                                             nullptr, nullptr);
        // The name is requested asynchronously, so the main loop gets a moment to complete the
        // request before a test calls the service.
        OrvelleTest::runMainLoopFor(0.2);
    }
    // Gives the name up first, so that no new caller is led to an object about to be removed. The
    // connection is shared within the process, so only this object's reference to it is dropped.
    ~SessionBusService()
    {
        if (!bus_)
            return;
        g_bus_unown_name(name_);
        g_dbus_connection_unregister_object(bus_, object_);
        g_dbus_node_info_unref(node_);
        g_object_unref(bus_);
    }
    // Covers the connection and the exported object, not the ownership of the name.
    bool registered() const { return bus_ && object_ != 0; }

  private:
    GDBusConnection *bus_ = nullptr;
    GDBusNodeInfo *node_ = nullptr;
    guint object_ = 0;
    guint name_ = 0;
};

} // namespace

TEST(Workspace, RevealsThroughFileManagerServiceOnTheSessionBus)
{
    // A stand-in file manager on the real session bus records what it is asked to show.
    static const char *xml = "<node><interface name='org.freedesktop.FileManager1'>"
                             "<method name='ShowItems'><arg type='as' direction='in'/>"
                             "<arg type='s' direction='in'/></method></interface></node>";
    // Static because the handler is passed as a plain C function pointer, and a lambda converted
    // to one can't capture locals.
    static std::vector<std::string> shown;
    const SessionBusService service(xml, "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                                    [](GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                       const gchar *, GVariant *parameters, GDBusMethodInvocation *invocation,
                                       gpointer) {
                                        GVariantIter *items = nullptr;
                                        const gchar *startup = nullptr;
                                        // The array comes back as an iterator that must be freed
                                        // here. The strings are borrowed from the parameters, so
                                        // each is copied into the list while the call is still
                                        // being handled.
                                        g_variant_get(parameters, "(as&s)", &items, &startup);
                                        const gchar *item = nullptr;
                                        while (g_variant_iter_next(items, "&s", &item))
                                            shown.push_back(item);
                                        g_variant_iter_free(items);
                                        // ShowItems returns no values, but the caller still waits
                                        // for a reply; null sends an empty one.
                                        g_dbus_method_invocation_return_value(invocation, nullptr);
                                    });
    ASSERT_TRUE(service.registered());

    // The space in the folder name makes the test cover escaping: the service must be given %20 in
    // the URI, not the bare path.
    const auto file = OrvelleTest::makeTemporaryFolder("reveal") / "Game Folder" / "Game.app";
    fs::create_directories(file);
    Workspace workspace;
    // An empty optional means no answer yet, which a plain bool could not tell apart from false.
    std::optional<bool> result;
    workspace.revealFile(file.string(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(*result);
    ASSERT_EQ(shown.size(), 1u);
    gchar *uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    EXPECT_EQ(shown[0], uri);
    g_free(uri);

    // Cleared so that the next wait does not end at once on the first answer.
    result.reset();
    workspace.revealFile((file / "missing").string(), [&](bool ok) { result = ok; });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return result.has_value(); }));
    EXPECT_FALSE(*result);
    // The missing path was turned down without another request reaching the file manager.
    EXPECT_EQ(shown.size(), 1u);
}

TEST(Workspace, BringsARunningApplicationForwardOverTheSessionBus)
{
    // A stand-in application on the real session bus, as a GApplication exports itself.
    static const char *xml = "<node><interface name='org.freedesktop.Application'>"
                             "<method name='Activate'><arg type='a{sv}' direction='in'/></method>"
                             "</interface></node>";
    static int activations = 0;
    // The object path follows from the bus name: dots become slashes, and the dash becomes an
    // underscore because object paths may not contain dashes. So com.example.set-up.Installer is
    // found at /com/example/set_up/Installer.
    const SessionBusService service(xml, "/com/example/set_up/Installer", "com.example.set-up.Installer",
                                    [](GDBusConnection *, const gchar *, const gchar *, const gchar *,
                                       const gchar *method, GVariant *, GDBusMethodInvocation *invocation,
                                       gpointer) {
                                        if (std::string(method) == "Activate")
                                            ++activations;
                                        g_dbus_method_invocation_return_value(invocation, nullptr);
                                    });
    ASSERT_TRUE(service.registered());

    Workspace workspace;
    struct Case {
        std::string identifier;
        bool answered;
    };
    for (const auto &c : std::vector<Case>{{"com.example.set-up.Installer", true},
                                           {"com.example.absent", false},
                                           {"not a bus name", false}}) {
        std::optional<bool> result;
        // The path and the process identifier are the same each time, so the identifier text alone
        // decides the result.
        workspace.activateApplication({"/x/Installer.app", c.identifier, 1}, [&](bool ok) { result = ok; });
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return result.has_value(); })) << c.identifier;
        EXPECT_EQ(*result, c.answered) << c.identifier;
    }
    // Only the first case may have reached the service.
    EXPECT_EQ(activations, 1);
}

TEST(Workspace, TellsReadOnlyVolumes)
{
    EXPECT_FALSE(Workspace::isReadOnlyVolume(fs::temp_directory_path().string()));
    // A path that does not exist, or an empty one, counts as not read-only.
    EXPECT_FALSE(Workspace::isReadOnlyVolume("/nonexistent/path"));
    EXPECT_FALSE(Workspace::isReadOnlyVolume(""));
    // Any read-only mount this machine has must be reported as such.
    std::ifstream mounts("/proc/self/mounts");
    // Takes the first four fields of each line and discards the rest, so the next round starts on
    // a new line.
    for (std::string device, point, type, options, rest; mounts >> device >> point >> type >> options;) {
        std::getline(mounts, rest);
        // Mount points with a backslash hold escapes such as \040 and are skipped instead of
        // decoded; mounts on single files are skipped too. One match is enough, and a machine
        // without any passes with nothing checked here.
        if (options.rfind("ro,", 0) == 0 && point.find('\\') == std::string::npos &&
            fs::is_directory(point)) {
            EXPECT_TRUE(Workspace::isReadOnlyVolume(point)) << point;
            break;
        }
    }
}

TEST(PackageOpener, DefaultSaysNoInstallerExists)
{
    std::unique_ptr<PackageOpener> opener = std::make_unique<NoPackageInstaller>();
    const auto error = opener->open("/Volumes/X/Setup Game.pkg");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain, "PackageOpener");
    // The message has to name the package, so that the user can tell which one was not opened.
    EXPECT_NE(error->message.find("Setup Game.pkg"), std::string::npos);
    // The ending is compared without regard to case, and only the last one counts: "Setup.pkg.zip"
    // is a zip file.
    EXPECT_TRUE(PackageOpener::isPackagePath("a/Setup.MPKG"));
    EXPECT_TRUE(PackageOpener::isPackagePath("Setup.pkg"));
    EXPECT_FALSE(PackageOpener::isPackagePath("Setup.pkg.zip"));
}
