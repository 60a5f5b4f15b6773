#pragma once
// The processes one start of a program made, found by the home it was given (each start has a
// home of its own, and every process it starts, detached or not, inherits it): the program, its
// WebKit processes and the helper it leaves running.

#include <filesystem>
#include <map>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace BenchWindow {

struct FamilyMemory {
    double mainRss = 0;     // MiB, the program itself
    double childrenRss = 0; // MiB, its descendants
    double mainPss = 0;     // MiB: the program
    double webPss = 0;      // MiB: its descendants (WebKit's network and web processes)
    double helperPss = 0;   // MiB: the helper and what it started
    bool helperRunning = false;
    double total() const { return mainPss + webPss + helperPss; }
};

class ProcessFamily {
  public:
    // `helperName` names the helper's program (its /proc/PID/comm), empty for none.
    ProcessFamily(std::filesystem::path home, pid_t main, std::string helperName);

    FamilyMemory memory() const;
    // Seconds of processor time the family's processes have used, with that of the children
    // they saw end.
    double processorSeconds() const;
    // Each thread's processor time so far in the processes given, by process and thread, in
    // the scheduler's nanoseconds: a thread that works a few milliseconds a second shows, where
    // the 10 ms clock ticks of its stat file may pass over it.
    static std::map<std::pair<pid_t, pid_t>, unsigned long long> threadNanoseconds(const std::vector<pid_t> &pids);
    // One thread's (0 when it is gone).
    static unsigned long long threadNanoseconds(pid_t pid, pid_t thread);
    // A thread's name and number ("name/number").
    static std::string nameOf(pid_t pid, pid_t thread);
    // The processes of the home, the program's included.
    std::vector<pid_t> members() const;
    // Processes of the home other than the program (the helper left running after a quit).
    std::vector<pid_t> others() const;
    // Ends those by their id (SIGTERM, then SIGKILL after a moment).
    void endOthers() const;

  private:
    std::filesystem::path home_;
    pid_t main_;
    std::string helperName_;
};

// While it lives: at its end, the family's processes other than the program are ended.
class OthersEndedAtExit {
  public:
    explicit OthersEndedAtExit(const ProcessFamily &family) : family_(family) {}
    ~OthersEndedAtExit() { family_.endOthers(); }
    OthersEndedAtExit(const OthersEndedAtExit &) = delete;
    OthersEndedAtExit &operator=(const OthersEndedAtExit &) = delete;

  private:
    const ProcessFamily &family_;
};

} // namespace BenchWindow
