#pragma once
// A program started with the window probe preloaded (WindowProbe.cpp), in a home of its own:
// the benchmark sends it commands and reads the events it notes.

#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

#include "bench/window/Clock.hpp"

namespace BenchWindow {

struct ProbeEvent {
    double time = 0;
    std::string name;
    std::vector<std::string> values;
};

class ProbedProgram {
  public:
    // `page` is the address whose load ends the launch; `wrapped` runs the program under
    // ORVELLE_BENCH_WINDOW_WRAP (a profiler).
    ProbedProgram(const std::vector<std::string> &arguments, const std::string &page,
                  const std::filesystem::path &home, const std::filesystem::path &work, bool wrapped = false);
    ~ProbedProgram();
    ProbedProgram(const ProbedProgram &) = delete;
    ProbedProgram &operator=(const ProbedProgram &) = delete;

    double started() const { return started_; }
    pid_t pid() const { return pid_; }
    // The HOME it runs with.
    std::filesystem::path home() const { return home_ / "home"; }

    void send(const std::string &command);
    // The next event of that name (the events before it are passed over), or nothing after
    // the timeout or once the program has ended.
    std::optional<ProbeEvent> await(const std::string &name, double seconds);
    // The latest event of that name so far, passed over or not.
    std::optional<ProbeEvent> latest(const std::string &name);

    bool exited();
    // Seconds from `since` until the process ended, or nothing.
    std::optional<double> awaitExit(double since, double seconds = 30);

    // Clicks the centre of the label through the X server: the time the press was sent, or
    // nothing when the window shows no such label.
    std::optional<double> click(const std::string &label);
    // What a "locate" command (or one answered as it, "locate-search") found: the X window, the
    // point to click and the place of the row it stands in.
    struct Located {
        unsigned long window = 0;
        int x = 0, y = 0;
        std::vector<int> row; // x, y, width, height; empty when not told
    };
    std::optional<Located> locate(const std::string &command);

  private:
    void readNewEvents();

    std::filesystem::path home_;
    std::filesystem::path out_;
    std::filesystem::path in_;
    std::ofstream commands_;
    std::streamoff read_ = 0;
    std::deque<ProbeEvent> unread_;
    std::map<std::string, ProbeEvent> lastSeen_;
    pid_t pid_ = -1;
    double started_ = 0;
};

} // namespace BenchWindow
