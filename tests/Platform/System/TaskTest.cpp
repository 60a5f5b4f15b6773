/*
 * Runs real system tools through Task and checks output, exit status, launch failures, completion
 * callbacks and signals. The blocking form returns an empty optional when its time runs out, while
 * launch returns a handle that can be waited on, terminated or killed. Callbacks arrive through
 * the main loop, so those tests must run it before they can see a result. Most scripts go through
 * the shell helper.
 */
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/Task.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

using namespace Platform;

namespace {

// The "sh" after the script becomes $0, so the extra arguments start at $1 and show up in "$@".
// Without it the first extra one would be lost as $0.
TaskOptions shell(const std::string &script, std::vector<std::string> extra = {})
{
    TaskOptions options{"/bin/sh", {"-c", script, "sh"}, {}, {}};
    options.arguments.insert(options.arguments.end(), extra.begin(), extra.end());
    return options;
}

} // namespace

TEST(Task, DrainsBothLargePipesAndReportsExitStatus)
{
    // Far more than a pipe buffer on each stream, written interleaved: a reader that
    // drains one pipe before the other would deadlock here.
    auto result = Task::run(shell("for i in $(seq 1 2000); do "
                                  "printf '%0500d\\n' 0; printf '%0500d\\n' 1 >&2; done; exit 3"),
                            30.0);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->reason, TaskResult::Reason::Exit);
    EXPECT_EQ(result->status, 3);
    // Each of the 2000 lines holds 500 digits and a newline, 1002000 bytes per stream.
    EXPECT_EQ(result->standardOutput.size(), 2000u * 501);
    EXPECT_EQ(result->standardError.size(), 2000u * 501);
    EXPECT_EQ(result->standardError.substr(0, 5), "00000");
}

TEST(Task, PassesArgumentsLiterallyWithWorkingFolderAndEnvironment)
{
    // The shell's printf repeats its '[%s]' format for each argument, so the brackets show where
    // one ends. An argument pasted into a command line instead would be split, expanded or run.
    auto options = shell("printf '[%s]' \"$@\"; printf '|%s|%s' \"$(pwd)\" \"$ORVELLE_TEST_VALUE\"",
                         {"two words", "$HOME", "; rm -rf /", "'\""});
    options.currentDirectory = "/usr";
    options.environment["ORVELLE_TEST_VALUE"] = "a b";
    const auto result = *Task::run(options);
    EXPECT_EQ(result.standardOutput, "[two words][$HOME][; rm -rf /]['\"]|/usr|a b");
    EXPECT_TRUE(result.succeeded());
}

TEST(Task, QuietToolAndClosedInputGiveEmptyTexts)
{
    // cat would wait forever on an open input; stdin is closed at the start.
    const auto result = Task::run("/bin/cat", {});
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(result.standardOutput, "");
    EXPECT_EQ(result.standardError, "");
    EXPECT_FALSE(result.launchError);
}

TEST(Task, InvalidUtf8IsReplacedNotDroppedUnlessTheBytesAreAskedFor)
{
    const auto result = Task::run("/usr/bin/printf", {"ok\\377\\376end"});
    // The octal escapes produce the bytes FF and FE, which never occur in UTF-8, and each becomes
    // its own U+FFFD, written EF BF BD. The literal is split because the "e" of "end" would
    // otherwise be read as another hex digit.
    EXPECT_EQ(result.standardOutput, "ok\xEF\xBF\xBD\xEF\xBF\xBD" "end");

    TaskOptions options{"/usr/bin/printf", {"ok\\377\\000end"}, {}, {}};
    options.outputBytes = true;
    const auto bytes = Task::run(options, std::nullopt);
    ASSERT_TRUE(bytes);
    // The explicit length of 7 keeps the bytes after the zero, where a plain C string would stop.
    EXPECT_EQ(bytes->standardOutput, std::string("ok\xFF\0end", 7));
}

TEST(Task, ToolThatCannotStartFinishesWith127)
{
    const auto notExecutable = std::filesystem::temp_directory_path() / "not-a-tool";
    std::fclose(std::fopen(notExecutable.c_str(), "w"));
    // With read as its only permission the file exists but cannot be executed, which is a
    // different failure from a missing path.
    std::filesystem::permissions(notExecutable, std::filesystem::perms::owner_read);
    for (const std::string path : {"/nonexistent/tool", "", notExecutable.c_str()}) {
        SCOPED_TRACE(path);
        auto task = Task::launch({path, {"x"}, {}, {}});
        // A failed launch still returns a handle, already finished, so its result can be read
        // without waiting.
        EXPECT_FALSE(task->isRunning());
        const auto result = task->result();
        EXPECT_EQ(result.reason, TaskResult::Reason::LaunchFailure);
        EXPECT_EQ(result.status, 127);
        ASSERT_TRUE(result.launchError);
        EXPECT_FALSE(result.launchError->message.empty());
        EXPECT_EQ(result.standardOutput, "");
    }

    // The asynchronous form still reports, later and on the main thread.
    bool called = false, onMain = false;
    Task::launch({"/nonexistent/tool", {}, {}, {}}, [&](const TaskResult &result) {
        called = true;
        onMain = MainQueue::isMainThread() && result.status == 127;
    });
    // The callback must not run inside launch itself; it waits for the main loop to turn.
    EXPECT_FALSE(called);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return called; }));
    EXPECT_TRUE(onMain);
}

TEST(Task, AsyncCompletionRunsOnMainThreadEvenWhenHandleIsDropped)
{
    std::optional<TaskResult> seen;
    bool onMain = false;
    // The returned handle is dropped at once, yet the callback must still come. It writes to
    // locals by reference, so the loop below has to see it before the test returns.
    Task::launch(shell("echo done; echo oops >&2"), [&](const TaskResult &result) {
        seen = result;
        onMain = MainQueue::isMainThread();
    });
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return seen.has_value(); }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seen->standardOutput, "done\n");
    EXPECT_EQ(seen->standardError, "oops\n");
}

TEST(Task, TimeoutLeavesToolRunningUntilTerminatedOrKilled)
{
    // A time-out answers nothing and frees nothing the late end still needs.
    EXPECT_FALSE(Task::run(shell("sleep 0.3; echo late"), 0.05));

    auto task = Task::launch(shell("trap '' TERM; echo started; sleep 30"));
    EXPECT_GT(task->processIdentifier(), 0);
    // Besides showing that the tool still runs, this wait gives the shell time to set its trap
    // before the signal is sent.
    EXPECT_FALSE(task->waitUntilExit(0.2));
    task->terminate(); // ignored by the trap
    EXPECT_FALSE(task->waitUntilExit(0.2));
    task->kill();
    ASSERT_TRUE(task->waitUntilExit(OrvelleTest::patience));
    const auto result = task->result();
    EXPECT_EQ(result.reason, TaskResult::Reason::Signal);
    // For a tool ended by a signal the status is the signal number: 9 is SIGKILL, and 15 further
    // down is SIGTERM.
    EXPECT_EQ(result.status, 9);
    // Once the tool has ended its number reads as 0, since the system may give the old one to
    // another process.
    EXPECT_EQ(task->processIdentifier(), 0);

    auto polite = Task::launch({"/bin/sleep", {"30"}, {}, {}});
    polite->terminate();
    ASSERT_TRUE(polite->waitUntilExit(OrvelleTest::patience));
    EXPECT_EQ(polite->result().status, 15);

    // Let the first tool end after its caller gave up on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
}
