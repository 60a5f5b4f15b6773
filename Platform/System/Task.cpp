/*
 * Starts a child process, collects its two outputs on one shared background thread and publishes
 * the result once. launch fills a shared state block, spawns the tool and hands a reference to the
 * background thread, which either lets GIO gather everything or, when a cap is set, reads both
 * pipes piece by piece. Every path, a failed start included, ends in finish, which stores the
 * result, wakes the waiters and queues the completion on the main thread. The state's mutex guards
 * what callers and the background thread share, and signals are sent under it as well.
 */
#include "Platform/System/Task.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/ThreadSanitizer.hpp"
#include "Platform/Core/ThreadSignalStack.hpp"

#include <gio/gio.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include <unistd.h>

namespace Platform {

// Shared by the Task and the reading thread, so it outlives a Task that its caller has dropped.
// Before the reading is handed over only launch touches the options; afterwards finished, result,
// subprocess and pid change together in finish.
struct Task::State {
    mutable std::mutex mutex;
    mutable std::condition_variable ended;
    bool finished = false;
    TaskResult result;
    GSubprocess *subprocess = nullptr; // owned until the end is seen
    int pid = 0;
    bool outputBytes = false;
    std::optional<std::size_t> maximumOutputBytes;
    // Moved out by finish, so it runs at most once and what it captured is not held by the state
    // afterwards.
    Completion completion;
};

namespace {

// One thread with its own main context reads the pipes of every running task, so a
// blocked caller (main thread included) never stalls the reading and no task needs a
// thread of its own.
GMainContext *ioContext()
{
    // The static's initialisation makes sure that concurrent first calls start a single thread.
    // Its loop is never quit, and the context is never released, so both last as long as the
    // process.
    static GMainContext *context = [] {
        GMainContext *ctx = g_main_context_new();
        std::thread([ctx] {
            useAlternateSignalStack();
            // GIO delivers async results to the context that was the thread's default when the
            // operation began. Operations started on this thread therefore finish on it too.
            g_main_context_push_thread_default(ctx);
            GMainLoop *loop = g_main_loop_new(ctx, FALSE);
            g_main_loop_run(loop);
        }).detach();
        return ctx;
    }();
    return context;
}

std::string validText(std::string_view bytes)
{
    // An empty view may carry a null pointer, which must not reach GLib.
    if (bytes.empty())
        return {};
    gchar *valid = g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

std::string_view viewOf(GBytes *bytes)
{
    if (!bytes)
        return {};
    gsize size = 0;
    const auto *data = static_cast<const char *>(g_bytes_get_data(bytes, &size));
    return size ? std::string_view(data, size) : std::string_view();
}

// Signals the tool and everything it started (its process group). The child is not reaped
// before the end is seen, so its id (the group's id) cannot have been reused while the task
// still counts as running.
void signalGroupOf(Task::State &state, int signalNumber)
{
    // The lock is held over both the check and the kill, so finish cannot clear the pid in
    // between. The negative id below addresses the whole group: -1234 reaches every process in
    // group 1234.
    std::lock_guard lock(state.mutex);
    if (!state.finished && state.pid > 0)
        ::kill(-state.pid, signalNumber);
}

// How the tool ended, with what it wrote.
TaskResult endOf(GSubprocess *subprocess, const Task::State &state, std::string_view output, std::string_view error)
{
    TaskResult result;
    result.standardOutput = state.outputBytes ? std::string(output) : validText(output);
    result.standardError = validText(error);
    // The status calls are valid only after the tool has been waited for, so callers must have
    // seen its end first. The exit status exists only for a normal exit, which is why the signal
    // case is asked about first.
    if (g_subprocess_get_if_signaled(subprocess)) {
        result.reason = TaskResult::Reason::Signal;
        result.status = g_subprocess_get_term_sig(subprocess);
    } else {
        result.reason = TaskResult::Reason::Exit;
        result.status = g_subprocess_get_exit_status(subprocess);
    }
    return result;
}

// The single place where a task ends. The result and the finished flag change under one lock, so a
// waiter that sees the flag also sees the result. The subprocess reference is dropped here, so
// callers must not use a pointer borrowed from the state afterwards.
void finish(const std::shared_ptr<Task::State> &state, TaskResult result)
{
    Task::Completion completion;
    {
        std::lock_guard lock(state->mutex);
        state->result = std::move(result);
        state->finished = true;
        state->pid = 0;
        if (state->subprocess) {
            g_object_unref(state->subprocess);
            state->subprocess = nullptr;
        }
        completion = std::move(state->completion);
    }
    state->ended.notify_all();
    // Queued even when finish runs inside launch, so the completion does not run before launch can
    // return. It reads the result without the lock, which works because nothing writes it after
    // this point. Holding the state keeps that result alive.
    if (completion)
        MainQueue::async([state, completion = std::move(completion)] { completion(state->result); });
}

void communicated(GObject *source, GAsyncResult *asyncResult, gpointer data)
{
    // Takes over the heap-allocated reference that startReading released, and frees it on every
    // way out.
    std::unique_ptr<std::shared_ptr<Task::State>> holder(static_cast<std::shared_ptr<Task::State> *>(data));
    auto *subprocess = G_SUBPROCESS(source);
    GBytes *out = nullptr, *err = nullptr;
    GError *error = nullptr;
    TaskResult result;
    if (g_subprocess_communicate_finish(subprocess, asyncResult, &out, &err, &error)) {
        result = endOf(subprocess, **holder, viewOf(out), viewOf(err));
    } else {
        // Reading failed (rare); the exit status is still worth having.
        g_subprocess_wait(subprocess, nullptr, nullptr);
        result = endOf(subprocess, **holder, {}, error ? error->message : "");
        g_clear_error(&error);
    }
    if (out)
        g_bytes_unref(out);
    if (err)
        g_bytes_unref(err);
    finish(*holder, std::move(result));
}

// Both pipes of a tool whose output is capped, read a piece at a time to their end: past the
// cap nothing more is kept and the tool's process group is killed.
struct CappedReading {
    // Created by startReading and freed in cappedToolEnded, after both pipes have ended. It is
    // used only on the reading thread and needs no lock. The subprocess pointer is borrowed from
    // the state, whose reference lasts until finish.
    std::shared_ptr<Task::State> state;
    GSubprocess *subprocess;
    std::size_t cap;
    std::string kept[2]; // standard output, standard error
    // Pipes that have not ended yet. The first to end takes it from 2 to 1, the second to 0, and
    // only then is the tool waited for.
    int open = 2;
    bool cutOff = false;
};

struct PipeReading {
    CappedReading *reading;
    int pipe;
    GInputStream *stream;
};

void readPiece(PipeReading *reading);

void cappedToolEnded(GObject *source, GAsyncResult *asyncResult, gpointer data)
{
    std::unique_ptr<CappedReading> reading(static_cast<CappedReading *>(data));
    auto *subprocess = G_SUBPROCESS(source);
    g_subprocess_wait_finish(subprocess, asyncResult, nullptr);
    TaskResult result = endOf(subprocess, *reading->state, reading->kept[0], reading->kept[1]);
    result.outputCutOff = reading->cutOff;
    finish(reading->state, std::move(result));
}

// One step of a loop made of callbacks: each piece is handled and then the next read is started,
// so a pipe has one read under way at a time. An empty piece ends the loop for this pipe and frees
// its PipeReading.
void pieceRead(GObject *source, GAsyncResult *asyncResult, gpointer data)
{
    auto *pipe = static_cast<PipeReading *>(data);
    CappedReading &reading = *pipe->reading;
    GBytes *bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), asyncResult, nullptr);
    const std::string_view piece = viewOf(bytes);
    if (piece.empty()) {
        // The end of the pipe, or an error reading it.
        if (bytes)
            g_bytes_unref(bytes);
        delete pipe;
        if (--reading.open == 0)
            g_subprocess_wait_async(reading.subprocess, nullptr, cappedToolEnded, &reading);
        return;
    }
    // The cap counts both outputs together, and a piece that would pass it is dropped whole. With
    // a cap of 100 and 90 bytes kept, a piece of 10 still fits, while one of 20 leaves 90 and
    // kills the group.
    if (!reading.cutOff && reading.kept[0].size() + reading.kept[1].size() + piece.size() > reading.cap) {
        reading.cutOff = true;
        signalGroupOf(*reading.state, SIGKILL);
    }
    if (!reading.cutOff)
        reading.kept[pipe->pipe].append(piece);
    g_bytes_unref(bytes);
    // Reading goes on after the cut-off, with the pieces thrown away, because the end of both
    // pipes is what leads to the result.
    readPiece(pipe);
}

void readPiece(PipeReading *pipe)
{
    g_input_stream_read_bytes_async(pipe->stream, 64 * 1024, G_PRIORITY_DEFAULT, nullptr, pieceRead, pipe);
}

gboolean startReading(gpointer data)
{
    ORVELLE_TSAN_ACQUIRE(data);
    std::unique_ptr<std::shared_ptr<Task::State>> holder(static_cast<std::shared_ptr<Task::State> *>(data));
    GSubprocess *subprocess = nullptr;
    std::optional<std::size_t> cap;
    {
        // The pointer stays valid after the lock: the state's reference is dropped only by finish,
        // which comes after the reading started here.
        std::lock_guard lock((*holder)->mutex);
        subprocess = (*holder)->subprocess;
        cap = (*holder)->maximumOutputBytes;
    }
    if (cap) {
        // No input is given: stdin is closed at once so a tool that reads it sees the end.
        g_output_stream_close(g_subprocess_get_stdin_pipe(subprocess), nullptr, nullptr);
        // Holds its own copy of the state, so the holder can be freed when this branch returns.
        // Both pipe readings share this one object.
        auto *reading = new CappedReading{*holder, subprocess, *cap, {}};
        readPiece(new PipeReading{reading, 0, g_subprocess_get_stdout_pipe(subprocess)});
        readPiece(new PipeReading{reading, 1, g_subprocess_get_stderr_pipe(subprocess)});
        return G_SOURCE_REMOVE;
    }
    // An empty input is written and the pipe then closed, so the tool sees the end of its input
    // here as well.
    GBytes *noInput = g_bytes_new(nullptr, 0);
    g_subprocess_communicate_async(subprocess, noInput, nullptr, communicated, holder.release());
    g_bytes_unref(noInput);
    return G_SOURCE_REMOVE;
}

} // namespace

Task::Task(std::shared_ptr<State> state) : state_(std::move(state)) {}

Task::~Task() = default;

std::shared_ptr<Task> Task::launch(TaskOptions options)
{
    return launch(std::move(options), nullptr);
}

std::shared_ptr<Task> Task::launch(TaskOptions options, Completion completion)
{
    auto state = std::make_shared<State>();
    state->completion = std::move(completion);
    state->outputBytes = options.outputBytes;
    state->maximumOutputBytes = options.maximumOutputBytes;
    std::shared_ptr<Task> task(new Task(state));

    GSubprocessLauncher *launcher = g_subprocess_launcher_new(static_cast<GSubprocessFlags>(
        G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE));
    // Its own process group, so terminate and kill also reach what the tool started
    // (a grandchild left holding the output pipes would otherwise keep the task alive).
    g_subprocess_launcher_set_child_setup(launcher, [](gpointer) { setpgid(0, 0); }, nullptr, nullptr);
    if (options.currentDirectory)
        g_subprocess_launcher_set_cwd(launcher, options.currentDirectory->c_str());
    for (const auto &[name, value] : options.environment)
        g_subprocess_launcher_setenv(launcher, name.c_str(), value.c_str(), TRUE);

    // The pointers borrow from options, which must not change before the spawn. The list starts
    // with the program's own path and ends with the null that the spawn call needs.
    std::vector<const gchar *> argv;
    argv.push_back(options.launchPath.c_str());
    for (const auto &argument : options.arguments)
        argv.push_back(argument.c_str());
    argv.push_back(nullptr);

    GError *error = nullptr;
    // An empty path is not passed to GLib; error then stays null, and the text and code below take
    // their own defaults.
    GSubprocess *subprocess =
        options.launchPath.empty() ? nullptr : g_subprocess_launcher_spawnv(launcher, argv.data(), &error);
    g_object_unref(launcher);

    if (!subprocess) {
        TaskResult failed;
        failed.reason = TaskResult::Reason::LaunchFailure;
        // The status shells give for a command that was not found.
        failed.status = 127;
        const std::string why = error ? error->message : "No launch path was given";
        failed.launchError = Error{"Task", error ? error->code : 0,
                                   "Could not start \u201c" + options.launchPath + "\u201d: " + why, {}};
        g_clear_error(&error);
        finish(state, std::move(failed));
        return task;
    }

    {
        // Must be stored before the reading is handed over, since startReading takes the
        // subprocess from here. A tool that has already ended may have no identifier; pid then
        // stays 0 and signals are not sent.
        std::lock_guard lock(state->mutex);
        state->subprocess = subprocess;
        if (const gchar *identifier = g_subprocess_get_identifier(subprocess))
            state->pid = std::atoi(identifier);
    }
    // A reference of its own for the reading thread, which keeps the state alive even if the
    // caller drops the task at once.
    auto *holder = new std::shared_ptr<State>(state);
    ORVELLE_TSAN_RELEASE(holder); // to the reading thread, through GLib
    g_main_context_invoke_full(ioContext(), G_PRIORITY_DEFAULT, startReading, holder, nullptr);
    return task;
}

std::optional<TaskResult> Task::run(TaskOptions options, std::optional<double> timeoutSeconds)
{
    auto task = launch(std::move(options));
    if (!task->waitUntilExit(timeoutSeconds))
        return std::nullopt;
    return task->result();
}

TaskResult Task::run(const std::string &launchPath, const std::vector<std::string> &arguments)
{
    // Without a timeout the other overload waits until the end and always has a result, so the
    // dereference cannot meet an empty optional.
    return *run(TaskOptions{launchPath, arguments, {}, {}});
}

bool Task::waitUntilExit(std::optional<double> timeoutSeconds) const
{
    std::unique_lock lock(state_->mutex);
    if (!timeoutSeconds) {
        // The condition is tested before sleeping and after each wake-up, so a task that ended
        // earlier returns at once and a spurious wake-up does no harm.
        state_->ended.wait(lock, [&] { return state_->finished; });
        return true;
    }
    // Answers with the condition itself, so an end seen just as the time runs out still counts as
    // ended.
    return state_->ended.wait_for(lock, std::chrono::duration<double>(*timeoutSeconds),
                                  [&] { return state_->finished; });
}

bool Task::isRunning() const
{
    std::lock_guard lock(state_->mutex);
    return !state_->finished;
}

TaskResult Task::result() const
{
    std::lock_guard lock(state_->mutex);
    // A copy taken under the lock. Before the end it is the default value, which reads as a launch
    // failure with status 127.
    return state_->result;
}

int Task::processIdentifier() const
{
    std::lock_guard lock(state_->mutex);
    return state_->pid;
}

void Task::terminate()
{
    signalGroup(SIGTERM);
}

void Task::kill()
{
    signalGroup(SIGKILL);
}

void Task::signalGroup(int signalNumber)
{
    signalGroupOf(*state_, signalNumber);
}

} // namespace Platform
