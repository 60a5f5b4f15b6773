#pragma once
// A command-line tool run as a child process: an argument vector (never a shell string),
// both output pipes read to the end, and a result that can be waited for or delivered on
// the main thread. All state lives in a shared block, so a caller that stopped waiting
// leaves nothing behind that the child's late end could write into.

#include "Platform/Core/Error.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

struct TaskResult {
    enum class Reason { Exit, Signal, LaunchFailure };

    Reason reason = Reason::LaunchFailure;
    // Exit status, the signal number for Reason::Signal, or 127 when the tool never started.
    int status = 127;
    // What the tool wrote, as UTF-8; invalid byte sequences are replaced, never dropped (unless
    // the options asked for its bytes).
    std::string standardOutput;
    std::string standardError;
    // Set only for Reason::LaunchFailure.
    std::optional<Error> launchError;
    // The tool wrote past the options' cap and was killed; what it wrote is cut there.
    bool outputCutOff = false;

    bool succeeded() const { return reason == Reason::Exit && status == 0 && !outputCutOff; }
};

struct TaskOptions {
    std::string launchPath;
    std::vector<std::string> arguments;
    // The child inherits the program's working folder unless one is given.
    std::optional<std::string> currentDirectory;
    // Added to (or replacing entries of) the inherited environment.
    std::map<std::string, std::string> environment;
    // Standard output kept byte for byte, for a tool that writes data rather than text.
    bool outputBytes = false;
    // At most this many bytes of both outputs together are kept: a tool that writes more is
    // killed with what it started.
    std::optional<std::size_t> maximumOutputBytes = std::nullopt;
};

class Task : public std::enable_shared_from_this<Task> {
public:
    using Completion = std::function<void(const TaskResult &)>;

    // Starts the tool. Never throws: a tool that cannot start gives a task that has
    // already finished with status 127 and the launch error.
    static std::shared_ptr<Task> launch(TaskOptions options);

    // As launch(); the completion runs later on the main thread once the tool has ended
    // and both pipes are drained (also after a launch failure).
    static std::shared_ptr<Task> launch(TaskOptions options, Completion completion);

    // Starts the tool and blocks until it ends or the timeout (seconds) passes; nullopt on
    // time-out. The tool keeps running after a time-out; launch() + terminate() stops it.
    static std::optional<TaskResult> run(TaskOptions options, std::optional<double> timeoutSeconds = {});
    static TaskResult run(const std::string &launchPath, const std::vector<std::string> &arguments);

    // Blocks until the tool has ended; false when the timeout passed first.
    bool waitUntilExit(std::optional<double> timeoutSeconds = {}) const;
    bool isRunning() const;
    // The result; meaningful once the task is no longer running.
    TaskResult result() const;
    // The child's process id, 0 when it never started or has been reaped.
    int processIdentifier() const;

    // Signal the tool and everything it started (its process group).
    void terminate(); // SIGTERM
    void kill();      // SIGKILL

    ~Task();
    Task(const Task &) = delete;
    Task &operator=(const Task &) = delete;

    struct State;

private:
    explicit Task(std::shared_ptr<State> state);
    void signalGroup(int signalNumber);
    std::shared_ptr<State> state_;
};

} // namespace Platform
