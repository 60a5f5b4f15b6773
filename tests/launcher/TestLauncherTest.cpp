// The test launcher runs each test as a process forked from its program's server. A run must
// see what running the program itself gives it (folder, environment, standard streams) and end
// the same way: a lost exit status would report a failing test as passed.

#include "tests/support/TemporaryHome.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// Not a test of its own: the launcher runs it (it is disabled) and reads what it says.
TEST(TestLauncherProbe, DISABLED_ReportAndEnd)
{
    // Without this variable the probe skips itself, so a plain run of the disabled tests neither
    // fails nor aborts.
    const char *ending = std::getenv("ORVELLE_PROBE_ENDING");
    if (!ending)
        GTEST_SKIP();
    std::string line;
    std::getline(std::cin, line);
    // The flush matters for the abort ending: std::abort does not flush the streams, so lines
    // still buffered for the pipe would be lost.
    std::cout << "folder=" << std::filesystem::current_path().string() << "\n"
              << "value=" << (std::getenv("ORVELLE_PROBE_VALUE") ? std::getenv("ORVELLE_PROBE_VALUE") : "") << "\n"
              << "input=" << line << "\n"
              << "process=" << getpid() << "\n"
              << std::flush;
    // "pass" matches neither branch below, so the test succeeds and the program exits with 0.
    const std::string end = ending;
    if (end == "fail")
        ADD_FAILURE() << "failing as asked";
    else if (end == "abort")
        std::abort();
}

// How a launched run ended, as its parent sees it. Only one of exitStatus and signal is filled in;
// the other keeps its default, so a run killed by SIGABRT reads exited false, exitStatus -1,
// signal 6 on Linux.
struct LaunchedRun {
    std::string output;
    bool exited = false;
    int exitStatus = -1;
    int signal = 0;
    std::string launcherPid;
};

LaunchedRun launchProbe(const std::filesystem::path &launcher, const std::filesystem::path &folder,
                        const std::string &ending)
{
    // Standard error is not piped, so what the run writes there goes to this test's own.
    GSubprocessLauncher *starter =
        g_subprocess_launcher_new(GSubprocessFlags(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE));
    g_subprocess_launcher_set_cwd(starter, folder.c_str());
    g_subprocess_launcher_setenv(starter, "ORVELLE_PROBE_ENDING", ending.c_str(), TRUE);
    g_subprocess_launcher_setenv(starter, "ORVELLE_PROBE_VALUE", ("run " + ending).c_str(), TRUE);
    // If the suite itself runs with this set to 1, the launcher would inherit it and exec the
    // program in its own process, bypassing the server.
    g_subprocess_launcher_unsetenv(starter, "ORVELLE_TEST_DIRECT");
    // The probe lives in this same program, so the launcher is given this executable and a filter
    // that picks the probe alone.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    GError *error = nullptr;
    GSubprocess *process =
        g_subprocess_launcher_spawn(starter, &error, launcher.c_str(), self.c_str(), "--gtest_also_run_disabled_tests",
                                    "--gtest_filter=TestLauncherProbe.DISABLED_ReportAndEnd", nullptr);
    g_object_unref(starter);
    LaunchedRun run;
    if (!process) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
        return run;
    }
    // Asked for before the wait below, because GLib gives no identifier once the process has
    // ended.
    if (const char *identifier = g_subprocess_get_identifier(process))
        run.launcherPid = identifier;
    char *output = nullptr;
    // Sends the line, closes the input, reads the output to its end and waits for the process, so
    // the ending can be queried afterwards.
    if (g_subprocess_communicate_utf8(process, "hello from the test\n", nullptr, &output, nullptr, &error)) {
        run.output = output ? output : "";
        g_free(output);
    } else {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
    run.exited = g_subprocess_get_if_exited(process);
    if (run.exited)
        run.exitStatus = g_subprocess_get_exit_status(process);
    else if (g_subprocess_get_if_signaled(process))
        run.signal = g_subprocess_get_term_sig(process);
    g_object_unref(process);
    return run;
}

TEST(TestLauncher, ARunSeesItsFolderEnvironmentAndInputAndEndsAsTheProgramWould)
{
    const auto launcher = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "orvelle-test-launcher";
    if (!std::filesystem::exists(launcher))
        GTEST_SKIP() << "this build runs every test as a program of its own";
    OrvelleTest::TemporaryHome home;
    const auto folder = std::filesystem::path(std::getenv("HOME"));

    struct Case {
        std::string ending;
        bool exited;
        int exitStatus;
        int signal;
    };
    // The launcher returns the run's exit code, 1 for a failed test, but raises a fatal signal on
    // itself, so "abort" shows as a signal and not as an exit code.
    for (const Case &expected : {Case{"pass", true, 0, 0}, Case{"fail", true, 1, 0}, Case{"abort", false, -1, SIGABRT}}) {
        SCOPED_TRACE(expected.ending);
        const LaunchedRun run = launchProbe(launcher, folder, expected.ending);
        // The probe prints its working directory with symbolic links resolved, so the expected
        // path is resolved too.
        EXPECT_NE(run.output.find("folder=" + std::filesystem::canonical(folder).string() + "\n"), std::string::npos)
            << run.output;
        EXPECT_NE(run.output.find("value=run " + expected.ending + "\n"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("input=hello from the test\n"), std::string::npos) << run.output;
        // Forked by the server: not the launcher's own process become the program.
        EXPECT_NE(run.output.find("process="), std::string::npos) << run.output;
        // A direct run keeps the launcher's process ID through execv and would be caught here. The
        // newline stops ID 12 from matching 123.
        EXPECT_EQ(run.output.find("process=" + run.launcherPid + "\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.exited, expected.exited);
        EXPECT_EQ(run.exitStatus, expected.exitStatus);
        EXPECT_EQ(run.signal, expected.signal);
    }
}

} // namespace
