/*
 * Starts a child program with a preloaded library and talks to it through two paths in the work
 * folder: a FIFO that carries commands in and a plain file that collects events out. Reading is by
 * polling: readNewEvents takes the complete lines added since the last look and files each one
 * twice, in a queue that await consumes and in a map of the latest by name. locate and click build
 * on this, sending a command and awaiting its answer. The child's pid doubles as its state, -1
 * meaning not started or already reaped.
 */
#include "bench/window/ProbedProgram.hpp"

#include "bench/window/ScreenWatch.hpp"


#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace fs = std::filesystem;

namespace BenchWindow {

namespace {

fs::path programFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

} // namespace

ProbedProgram::ProbedProgram(const std::vector<std::string> &arguments, const std::string &page,
                             const fs::path &home, const fs::path &work, bool wrapped)
    : home_(home), out_(work / "events"), in_(work / "commands")
{
    // Reading starts at offset 0, so events left by an earlier run would pass for new ones, and
    // mkfifo fails on a path that already exists.
    fs::remove(out_);
    fs::remove(in_);
    std::ofstream(out_).close();
    mkfifo(in_.c_str(), 0600);
    // Going through a map lets the settings below replace inherited ones instead of standing
    // beside them as duplicates.
    std::map<std::string, std::string> environment;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    environment["LD_PRELOAD"] = (programFolder() / "window/libbench_window_probe.so").string();
    environment["ORVELLE_PROBE_OUT"] = out_.string();
    environment["ORVELLE_PROBE_IN"] = in_.string();
    environment["ORVELLE_PROBE_PAGE"] = page;
    environment["HOME"] = (home / "home").string();
    environment["XDG_CONFIG_HOME"] = (home / "home/.config").string();
    environment["XDG_DATA_HOME"] = (home / "home/.local/share").string();
    environment["XDG_CACHE_HOME"] = (home / "home/.cache").string();
    environment["TMPDIR"] = (home / "tmp").string();
    environment["MESA_SHADER_CACHE_DISABLE"] = "true";
    std::vector<std::string> entries;
    for (const auto &[key, value] : environment)
        entries.push_back(key + "=" + value);
    // These pointers reach into the strings of entries and args, so both vectors must be complete
    // before the first pointer is taken.
    std::vector<char *> envp, argv;
    for (auto &entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    // ORVELLE_BENCH_WINDOW_WRAP runs the program under a profiler ("perf record -o F --");
    // its figures are then of little worth.
    std::vector<std::string> args;
    // The wrapper's words are split at blanks, without quoting, and go before the program's own
    // arguments; pid_ is then the wrapper's process.
    if (const char *wrap = std::getenv("ORVELLE_BENCH_WINDOW_WRAP"); wrapped && wrap && *wrap) {
        std::istringstream words(wrap);
        for (std::string word; words >> word;)
            args.push_back(word);
    }
    args.insert(args.end(), arguments.begin(), arguments.end());
    for (auto &argument : args)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    started_ = now();
    if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
        pid_ = -1;
    // Opening a FIFO for writing blocks until a reader opens it, so this has to follow the spawn.
    commands_ = std::ofstream(in_);
}

ProbedProgram::~ProbedProgram()
{
    // The guard matters: kill with -1 would signal every process the user may signal.
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

void ProbedProgram::send(const std::string &command)
{
    commands_ << command << std::endl;
}

void ProbedProgram::readNewEvents()
{
    std::ifstream events(out_);
    events.seekg(read_);
    std::string line;
    while (std::getline(events, line)) {
        if (events.eof())
            break; // a line still being written
        // The offset counts the newline that getline removed: "1.5 load" has 8 characters, so the
        // next read starts 9 further on.
        read_ += std::streamoff(line.size() + 1);
        std::istringstream words(line);
        ProbeEvent event;
        words >> event.time >> event.name;
        for (std::string word; words >> word;)
            event.values.push_back(word);
        if (event.name == "missing")
            std::fprintf(stderr, "bench_window: the window shows no %s\n", line.c_str());
        // The copy must come before the move, which leaves the event empty.
        lastSeen_[event.name] = event;
        unread_.push_back(std::move(event));
    }
}

// Events ahead of the match are dropped from the queue and those behind it stay for the next call.
// A timeout of zero still looks once.
std::optional<ProbeEvent> ProbedProgram::await(const std::string &name, double seconds)
{
    const double deadline = now() + seconds;
    while (true) {
        readNewEvents();
        while (!unread_.empty()) {
            ProbeEvent event = std::move(unread_.front());
            unread_.pop_front();
            if (event.name == name)
                return event;
        }
        if (exited() || now() >= deadline)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

std::optional<ProbeEvent> ProbedProgram::latest(const std::string &name)
{
    readNewEvents();
    const auto found = lastSeen_.find(name);
    return found == lastSeen_.end() ? std::nullopt : std::optional(found->second);
}

bool ProbedProgram::exited()
{
    if (pid_ <= 0)
        return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Once reaped, the number may be given to another process, so it is forgotten here and the
        // destructor signals nothing.
        pid_ = -1;
        return true;
    }
    return false;
}

std::optional<double> ProbedProgram::awaitExit(double since, double seconds)
{
    const double deadline = now() + seconds;
    while (now() < deadline) {
        if (exited())
            return now() - since;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::nullopt;
}

std::optional<ProbedProgram::Located> ProbedProgram::locate(const std::string &command)
{
    send(command);
    const auto at = await("locate", 10);
    // The values are window, x and y, then optionally the row's four numbers. Fewer than three
    // count as no answer; three to six leave the row empty.
    if (!at || at->values.size() < 3)
        return std::nullopt;
    Located located{std::strtoul(at->values[0].c_str(), nullptr, 0), std::atoi(at->values[1].c_str()),
                    std::atoi(at->values[2].c_str()), {}};
    for (std::size_t i = 3; at->values.size() >= 7 && i < 7; ++i)
        located.row.push_back(std::atoi(at->values[i].c_str()));
    return located;
}

std::optional<double> ProbedProgram::click(const std::string &label)
{
    const auto at = locate("locate " + label);
    if (!at)
        return std::nullopt;
    return ScreenWatch::shared().click(at->window, at->x, at->y);
}

} // namespace BenchWindow
