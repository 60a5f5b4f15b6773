/*
 * Starts one dbus-daemon per process and reads its address through a pipe. The attempt and its
 * result live in two statics, so a failure is final; the test environment below makes the same
 * call before a program's first test.
 */
#include "tests/support/PrivateSessionBus.hpp"

#include <csignal>
#include <cstdlib>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>

namespace OrvelleTest {

bool usePrivateSessionBus()
{
    static bool started = false, inUse = false;
    if (std::exchange(started, true))
        return inUse;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    GSubprocessLauncher *launcher =
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDOUT_SILENCE | G_SUBPROCESS_FLAGS_STDERR_SILENCE));
    // The daemon writes its address to descriptor 3, and ends when this process does.
    g_subprocess_launcher_take_fd(launcher, fds[1], 3);
    // Runs in the child before exec. The kernel ties this signal to the spawning thread, so the
    // first call belongs on one that lives as long as the process.
    g_subprocess_launcher_set_child_setup(
        launcher, [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGTERM); }, nullptr, nullptr);
    GSubprocess *daemon = g_subprocess_launcher_spawn(launcher, nullptr, "dbus-daemon", "--session", "--nofork",
                                                      "--print-address=3", nullptr);
    // Closes this process's copy of the write end; otherwise the read below would wait for ever on
    // a daemon that died silently.
    g_object_unref(launcher);
    std::string address;
    char c = 0;
    while (daemon && read(fds[0], &c, 1) == 1 && c != '\n')
        address += c;
    close(fds[0]);
    if (!daemon)
        return false;
    // The process object goes; the daemon stays until this process ends.
    g_object_unref(daemon);
    if (address.empty())
        return false;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    inUse = true;
    return true;
}

namespace {

class PrivateSessionBus : public testing::Environment {
  public:
    void SetUp() override { usePrivateSessionBus(); }
};

} // namespace

bool usePrivateSessionBusInEveryProcess()
{
    // GoogleTest owns and deletes the environment.
    testing::AddGlobalTestEnvironment(new PrivateSessionBus);
    return true;
}

} // namespace OrvelleTest
