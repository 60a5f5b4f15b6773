/*
 * Forks children for tests that must not disturb the test program. runInChild passes back what its
 * body said through a pipe, together with an exit status; the mount functions are for use inside
 * such a body, since they change the calling process, and they answer with a text that is empty on
 * success, as a body does. runKilledAt instead traces its child and steps it from one system call
 * to the next, asking a predicate such as changesFiles or renames which calls count towards the
 * kill.
 */
#include "tests/support/ChildProcess.hpp"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace OrvelleTest {

namespace {

// The pipe's write end, set only in runInChild's child. In any other process it stays -1, and say
// then writes nothing.
int childReport = -1;

void say(const std::string &text)
{
    // A pipe may take only part of a long text at a time, so the rest is offered again until all
    // is written or the write fails.
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t put = write(childReport, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += std::size_t(put);
    }
}

} // namespace

std::pair<int, std::string> runInChild(const std::function<std::string()> &body)
{
    int report[2];
    if (pipe(report) != 0)
        return {-1, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        childReport = report[1];
        // Nothing may return into the test program's own run from here.
        std::string said;
        // An exception must not unwind past the fork, or the child would carry on with the
        // remaining tests as a second test program.
        try {
            said = body();
        } catch (const std::exception &failure) {
            said = std::string("failed: ") + failure.what();
        } catch (...) {
            said = "failed";
        }
        say(said);
        // _exit skips exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be printed twice.
        _exit(said.empty() ? 0 : 1);
    }
    // While the parent holds a write end itself, the read below would never see the end of the
    // pipe.
    close(report[1]);
    std::string said;
    char buffer[512];
    // The pipe is emptied before waitpid, since a child with more to say than the pipe holds would
    // block and never exit. After a failed fork no write end is left, so this ends at once.
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        said.append(buffer, std::size_t(n));
    }
    close(report[0]);
    int status = 0;
    // A failed fork and a child ended by a signal both answer -1, with whatever was said until
    // then.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return {-1, said + " (the child did not exit)"};
    return {WEXITSTATUS(status), said};
}

void cannotMakeTheCaseHere(const std::string &why)
{
    say(why);
    _exit(cannotMakeTheCase);
}

std::string enterPrivateMounts()
{
    // The ids are read first: in a new user namespace, before its maps are written, they read as
    // the overflow id.
    const auto uid = geteuid();
    const auto gid = getegid();
    if (unshare(CLONE_NEWNS) != 0) {
        // Kept because the second unshare overwrites errno, and the message reports both reasons.
        const int asRoot = errno;
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no mount namespace (") + std::strerror(asRoot) + ") nor a user namespace (" +
                   std::strerror(errno) + ") can be made here";
        const auto put = [](const char *file, const std::string &text) { std::ofstream(file) << text; };
        // Without privileges the kernel accepts a gid_map only after setgroups is denied.
        put("/proc/self/setgroups", "deny");
        // The fields are the id inside, the id outside and how many: "1000 1000 1" maps user 1000
        // to itself and no one else.
        put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1");
        put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
    }
    // Where "/" is mounted shared, mounts made in the new namespace would still spread to the old
    // one until this is set for the whole tree.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return std::string("the mounts cannot be made private: ") + std::strerror(errno);
    return {};
}

std::string mountOverlayOfTwoFileSystems(const std::filesystem::path &point,
                                         const std::filesystem::path &scratch)
{
    const auto lower = scratch / "lower";
    const auto upper = scratch / "upper";
    // Errors in making folders are not reported here, as a mount that lacks its folder fails and
    // says so.
    std::error_code ignored;
    std::filesystem::create_directories(lower, ignored);
    std::filesystem::create_directories(upper, ignored);
    // Each tmpfs has a device number of its own, which keeps the two layers on different file
    // systems.
    if (mount("orvelle-lower", lower.c_str(), "tmpfs", 0, "size=64m") != 0 ||
        mount("orvelle-upper", upper.c_str(), "tmpfs", 0, "size=64m") != 0)
        return std::string("no RAM file system can be mounted here: ") + std::strerror(errno);
    // Overlayfs wants the upper and work folders on one file system, so both lie in the second
    // tmpfs.
    std::filesystem::create_directories(upper / "data", ignored);
    std::filesystem::create_directories(upper / "work", ignored);
    const auto options = "lowerdir=" + lower.string() + ",upperdir=" + (upper / "data").string() +
                         ",workdir=" + (upper / "work").string() + ",xino=off";
    if (mount("orvelle-overlay", point.c_str(), "overlay", 0, options.c_str()) != 0)
        return std::string("no overlay can be mounted here: ") + std::strerror(errno);
    const auto probe = point / ".probe";
    // A new file goes to the upper layer. Comparing its device with the folder's shows whether
    // this kernel really gives the case the test needs; a failed stat counts as no.
    std::ofstream(probe) << "probe";
    struct stat folder {
    }, file{};
    const bool apart =
        stat(point.c_str(), &folder) == 0 && stat(probe.c_str(), &file) == 0 && folder.st_dev != file.st_dev;
    std::filesystem::remove(probe, ignored);
    return apart ? std::string() : "a file on this overlay reports its folder's device";
}

bool changesFiles(const __ptrace_syscall_info &call)
{
    // O_RDONLY is 0 and cannot be tested as a bit, so a read-only open is one with none of these:
    // O_RDONLY | O_CLOEXEC gives 0, O_WRONLY | O_CREAT does not. O_RDWR counts even if nothing is
    // written later.
    constexpr auto writing = std::uint64_t(O_WRONLY | O_RDWR | O_CREAT | O_TRUNC);
    switch (call.entry.nr) {
#ifdef SYS_open
    case SYS_open:
        return call.entry.args[1] & writing;
#endif
    // The flags are the third argument here, after the folder's descriptor and the path; for open
    // they are the second.
    case SYS_openat:
        return call.entry.args[2] & writing;
#ifdef SYS_rename
    case SYS_rename:
    case SYS_unlink:
    case SYS_rmdir:
    case SYS_mkdir:
    case SYS_link:
    case SYS_symlink:
    case SYS_chmod:
    case SYS_creat:
#endif
    case SYS_renameat:
    case SYS_renameat2:
    case SYS_unlinkat:
    case SYS_mkdirat:
    case SYS_linkat:
    case SYS_symlinkat:
    case SYS_fchmod:
    case SYS_fchmodat:
    case SYS_truncate:
    case SYS_ftruncate:
    case SYS_fallocate:
    // Writes count whatever the descriptor is, so output to a pipe or terminal also moves
    // runKilledAt's count.
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_copy_file_range:
    case SYS_sendfile:
        return true;
    default:
        return false;
    }
}

bool renames(const __ptrace_syscall_info &call)
{
    switch (call.entry.nr) {
#ifdef SYS_rename
    case SYS_rename:
#endif
    case SYS_renameat:
    case SYS_renameat2:
        return true;
    default:
        return false;
    }
}

bool runKilledAt(int killAt, const std::function<bool(const __ptrace_syscall_info &)> &counts,
                 const std::function<void()> &body)
{
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        // Stops the child until the parent has set its options, so no call of the body goes by
        // uncounted.
        raise(SIGSTOP);
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the child could not be traced";
    // An exec stops the child as an event of its own, not as a signal to pass on.
    ptrace(PTRACE_SETOPTIONS, child, nullptr,
           reinterpret_cast<void *>(long(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC)));
    int counted = 0;
    int signal = 0;
    for (;;) {
        // Runs the child to its next stop, handing on the signal held back at the last one. It is
        // 0 the first time, so the SIGSTOP above is not delivered again.
        if (ptrace(PTRACE_SYSCALL, child, nullptr, reinterpret_cast<void *>(long(signal))) != 0 ||
            waitpid(child, &status, 0) != child) {
            ADD_FAILURE() << "the child got lost: " << std::strerror(errno);
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return false;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return false;
        const bool event = (status >> 16) != 0;
        // With TRACESYSGOOD a system call stops as SIGTRAP | 0x80, apart from a real SIGTRAP. Such
        // stops and events pass on 0; a SIGTERM stop passes on SIGTERM.
        signal = event || WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info call{};
        // Each call stops twice, on entry and on exit, and only entries reach `counts`. With
        // killAt 3, the first two matches give 1 < 3 and 2 < 3 and go on; the third falls through
        // to the kill before the call has run.
        if (event || signal ||
            ptrace(PTRACE_GET_SYSCALL_INFO, child, reinterpret_cast<void *>(sizeof call), &call) <= 0 ||
            call.op != PTRACE_SYSCALL_INFO_ENTRY || !counts(call) || ++counted < killAt)
            continue;
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return true;
    }
}

} // namespace OrvelleTest
