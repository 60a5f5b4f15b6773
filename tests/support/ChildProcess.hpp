#pragma once
// Running part of a test in a child process: to give it mounts of its own, or to kill it at
// a chosen system call.

#include <filesystem>
#include <functional>
#include <string>
#include <sys/ptrace.h>
#include <utility>

namespace OrvelleTest {

// The exit status of a child that could not make its case here.
inline constexpr int cannotMakeTheCase = 77;

// Runs `body` in a child process; answers its exit status and what it said: 0 when it said
// nothing, 1 when it said what went wrong, cannotMakeTheCase and why after cannotMakeTheCaseHere.
std::pair<int, std::string> runInChild(const std::function<std::string()> &body);
// Ends runInChild's child, saying why its case cannot be made on this machine.
[[noreturn]] void cannotMakeTheCaseHere(const std::string &why);

// Gives this (single-threaded) process mounts of its own that no one else sees: as root a
// mount namespace, else one inside a user namespace that keeps this user's ids. Empty when it
// has them, else why not.
std::string enterPrivateMounts();
// Mounts on `point`, inside such private mounts, an overlay whose layers are two RAM file
// systems made below `scratch`, without inode numbers of its own (xino=off): a file on it
// reports its layer's device, not its folder's, as on such a home. Empty when made, else why not.
std::string mountOverlayOfTwoFileSystems(const std::filesystem::path &point,
                                         const std::filesystem::path &scratch);

// Runs `body` in a child traced from here and killed (SIGKILL) on entry to its `killAt`-th
// system call that `counts`; the body may exec a program, which is traced on. A kill between
// two such calls leaves the disk as a kill at the next one would, when they are all the calls
// that change it. Answers whether it was killed, false when the body ran to its end first.
bool runKilledAt(int killAt, const std::function<bool(const __ptrace_syscall_info &)> &counts,
                 const std::function<void()> &body);

// Whether a system call can change what lies on disk.
bool changesFiles(const __ptrace_syscall_info &call);
// Whether it renames.
bool renames(const __ptrace_syscall_info &call);

} // namespace OrvelleTest
