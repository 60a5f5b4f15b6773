/*
 * Finds processes by scanning /proc for those whose environment holds a given HOME, then adds up
 * their memory and processor time or ends them. The member functions rest on members(), which
 * scans afresh at each call, so processes that started or ended in between are accounted for.
 * memory() also walks up the lines of parents to tell the program's descendants from the helper's.
 * A process may vanish between the scan and the reading of its files; its figures then read as 0.
 */
#include "bench/window/ProcessFamily.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace BenchWindow {

namespace {

std::string readWhole(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A "Name:   value kB" field of a /proc file, in MiB.
double fieldMiB(const fs::path &file, const char *name)
{
    std::ifstream in(file);
    // The name is matched at the start of the line, colon included, so "Pss:" does not take a
    // "Pss_Anon:" line. strtod skips the blanks and stops at the unit: 2048 kB gives 2. A file
    // that can't be read gives 0.
    const std::size_t length = std::strlen(name);
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, length, name) == 0)
            return std::strtod(line.c_str() + length, nullptr) / 1024;
    return 0;
}

pid_t parentOf(pid_t pid)
{
    const std::string text = readWhole(fs::path("/proc") / std::to_string(pid) / "stat");
    // The command's name stands in parentheses and may itself hold blanks or parentheses, so the
    // last one is sought: "12 (a) b) S 7" leaves "S 7", and the parent is 7.
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    pid_t parent = -1;
    rest >> state >> parent;
    return parent;
}

// The fields of a /proc stat file after the command's name: the state is the first.
std::vector<std::string> statFields(const fs::path &file)
{
    const std::string text = readWhole(file);
    const auto close = text.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(text.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

// Fields 14 to 17 of proc(5) (utime, stime, cutime, cstime), counted from the state as the first.
constexpr std::size_t userTicksField = 11;

unsigned long long ticksOf(const std::vector<std::string> &fields, std::size_t from, std::size_t count)
{
    // The bound on the vector's size makes the empty list of a vanished process count as 0 ticks.
    unsigned long long ticks = 0;
    for (std::size_t i = from; i < from + count && i < fields.size(); ++i)
        ticks += std::strtoull(fields[i].c_str(), nullptr, 10);
    return ticks;
}

std::string commandName(pid_t pid)
{
    // The kernel keeps at most 15 characters of a program's name here, so a longer helperName_
    // would never match.
    std::string name = readWhole(fs::path("/proc") / std::to_string(pid) / "comm");
    while (!name.empty() && (name.back() == '\n'))
        name.pop_back();
    return name;
}

} // namespace

ProcessFamily::ProcessFamily(fs::path home, pid_t main, std::string helperName)
    : home_(std::move(home)), main_(main), helperName_(std::move(helperName))
{
}

std::vector<pid_t> ProcessFamily::members() const
{
    // This must equal the child's HOME letter for letter, as ProbedProgram::home() gives it.
    const std::string wanted = "HOME=" + home_.string();
    std::vector<pid_t> found;
    std::error_code error;
    for (const auto &entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
            continue;
        const std::string environment = readWhole(entry.path() / "environ");
        // The entries are separated by null bytes and compared whole, so a HOME that merely begins
        // with the wanted path does not match. In "A=1", null, "HOME=/t", the first entry ends at
        // 3 and the second starts at 4.
        for (std::size_t start = 0; start < environment.size();) {
            const std::size_t end = environment.find('\0', start);
            if (environment.compare(start, (end == std::string::npos ? environment.size() : end) - start, wanted) ==
                0) {
                found.push_back(pid_t(std::stol(name)));
                break;
            }
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    return found;
}

FamilyMemory ProcessFamily::memory() const
{
    FamilyMemory memory;
    const auto pids = members();
    std::map<pid_t, pid_t> parents;
    for (pid_t pid : pids)
        parents[pid] = parentOf(pid);
    // Whose it is: the program's, the helper's, by the first of them up its line of parents.
    const auto lineOf = [&](pid_t pid) -> int {
        // With the program at 100, a process 120 whose parent is 110, itself a child of 100,
        // climbs 120, 110, 100 and gives 0. The walk starts at the process itself, so the helper
        // gives 1 even while it is still the program's child. It ends at pid 1 or at the -1 of an
        // unreadable parent.
        for (pid_t at = pid; at > 1;) {
            if (at == main_)
                return 0;
            if (!helperName_.empty() && commandName(at) == helperName_)
                return 1;
            const auto parent = parents.find(at);
            at = parent != parents.end() ? parent->second : parentOf(at);
        }
        return 2;
    };
    for (pid_t pid : pids) {
        const fs::path proc = fs::path("/proc") / std::to_string(pid);
        // Pss divides shared pages among the processes that map them, so these figures can be
        // added up; Rss counts such pages in full in each process.
        const double pss = fieldMiB(proc / "smaps_rollup", "Pss:");
        const double rss = fieldMiB(proc / "status", "VmRSS:");
        if (pid == main_) {
            memory.mainPss += pss;
            memory.mainRss += rss;
            continue;
        }
        switch (lineOf(pid)) {
        case 0:
            memory.webPss += pss;
            memory.childrenRss += rss;
            break;
        case 1:
            memory.helperPss += pss;
            memory.helperRunning = true;
            break;
        default: // a process of the home started by neither: counted with the helper's side
            memory.helperPss += pss;
            break;
        }
    }
    return memory;
}

double ProcessFamily::processorSeconds() const
{
    unsigned long long ticks = 0;
    // The state is field 3 of the file and index 0 here, so field 14 is at index 11.
    for (pid_t pid : members())
        ticks += ticksOf(statFields(fs::path("/proc") / std::to_string(pid) / "stat"), userTicksField, 4);
    return double(ticks) / double(sysconf(_SC_CLK_TCK));
}

namespace {

// The first field of a thread's schedstat: the nanoseconds it has run.
bool readRunNanoseconds(const fs::path &schedstat, unsigned long long &nanoseconds)
{
    std::ifstream in(schedstat);
    return bool(in >> nanoseconds);
}

} // namespace

std::map<std::pair<pid_t, pid_t>, unsigned long long> ProcessFamily::threadNanoseconds(const std::vector<pid_t> &pids)
{
    // Threads whose schedstat can't be read are left out rather than entered as 0, so two calls
    // may return different keys.
    std::map<std::pair<pid_t, pid_t>, unsigned long long> run;
    for (pid_t pid : pids) {
        std::error_code error;
        for (const auto &task : fs::directory_iterator(fs::path("/proc") / std::to_string(pid) / "task", error))
            if (unsigned long long nanoseconds = 0; readRunNanoseconds(task.path() / "schedstat", nanoseconds))
                run[{pid, pid_t(std::atol(task.path().filename().c_str()))}] = nanoseconds;
    }
    return run;
}

std::string ProcessFamily::nameOf(pid_t pid, pid_t thread)
{
    std::string name = readWhole(fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(thread) / "comm");
    while (!name.empty() && name.back() == '\n')
        name.pop_back();
    return name + "/" + std::to_string(thread);
}

unsigned long long ProcessFamily::threadNanoseconds(pid_t pid, pid_t thread)
{
    unsigned long long nanoseconds = 0;
    readRunNanoseconds(fs::path("/proc") / std::to_string(pid) / "task" / std::to_string(thread) / "schedstat",
                       nanoseconds);
    return nanoseconds;
}

std::vector<pid_t> ProcessFamily::others() const
{
    auto pids = members();
    std::erase(pids, main_);
    return pids;
}

void ProcessFamily::endOthers() const
{
    auto left = others();
    for (pid_t pid : left)
        kill(pid, SIGTERM);
    // Up to 100 waits of 20 ms give the processes about 2 seconds to end by themselves. Each round
    // scans again, so one started meanwhile is also in the list that gets SIGKILL.
    for (int i = 0; i < 100 && !left.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        left = others();
    }
    for (pid_t pid : left)
        kill(pid, SIGKILL);
}

} // namespace BenchWindow
