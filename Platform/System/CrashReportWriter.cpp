/*
 * Splits crash reporting between normal code and a signal handler, joined by one static block of
 * plain buffers. install fills that block and then registers the handler, while setUser and
 * recordBreadcrumb go on updating it as the process runs. On a signal, handleSignal lets one
 * report through, writeReport builds the file name and writes the sections in order, and the
 * signal is raised again. The user line is published through an atomic index and a breadcrumb
 * through its slot's atomic length, so the handler can read both without a lock.
 */
#include "Platform/System/CrashReportWriter.hpp"

#define UNW_LOCAL_ONLY
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <libunwind.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace Platform::CrashReportWriter {

namespace {

constexpr int handledSignals[] = {SIGSEGV, SIGBUS, SIGABRT, SIGILL, SIGFPE};
constexpr std::size_t slotSize = 256;
constexpr std::size_t textSize = 1024;
constexpr std::size_t pathSize = 4096;
constexpr std::size_t maxFrames = 64;

// The text has no terminator: length alone says where it ends, so it must not be read as a C
// string.
struct Slot {
    std::atomic<std::size_t> length{0}; // 0 while being written
    char text[slotSize];
};

// Everything the handler reads, prepared before any crash.
struct Prepared {
    char folder[pathSize] = {};
    char release[textSize] = {};
    char tags[textSize] = {};
    char user[2][textSize] = {};
    std::atomic<int> currentUser{0};
    Slot *slots = nullptr;
    std::size_t capacity = 0;
    // Counts breadcrumbs recorded so far and is not itself a slot index. The slot is this number
    // modulo capacity: with a capacity of 200, number 203 goes to slot 3.
    std::atomic<std::size_t> nextSlot{0};
};

Prepared prepared;
std::atomic<bool> installed{false};
// Set by the first signal and never cleared, so a process writes at most one report.
std::atomic<bool> handling{false};

// Needs a size of at least 1, as one byte is kept for the terminator. With a size of 1024, a
// 2000-byte text keeps its first 1023 bytes.
void copyText(char *target, std::size_t size, std::string_view text)
{
    const std::size_t length = std::min(text.size(), size - 1);
    std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

// Async-signal-safe output helpers.
void put(int fd, const char *text, std::size_t length)
{
    // write may accept part of the text, so the loop goes on with the rest. An interrupted call is
    // repeated; on another error the remainder is dropped, since the handler has nobody to tell.
    while (length > 0) {
        const ssize_t written = ::write(fd, text, length);
        if (written <= 0) {
            if (written < 0 && errno == EINTR)
                continue;
            return;
        }
        text += written;
        length -= static_cast<std::size_t>(written);
    }
}

void put(int fd, const char *text)
{
    put(fd, text, std::strlen(text));
}

// Writes the number in the base into buffer (no terminator); answers the length.
std::size_t formatNumber(char *buffer, unsigned long long value, unsigned base)
{
    // Digits come out lowest first and are turned round at the end: 26 in base 16 gives 'a', then
    // '1', and is stored as "1a". The do-while makes zero come out as "0". 32 digits are enough
    // for 64 bits in base 10 or 16, the bases used here.
    char reversed[32];
    std::size_t count = 0;
    do {
        const unsigned digit = static_cast<unsigned>(value % base);
        reversed[count++] = static_cast<char>(digit < 10 ? '0' + digit : 'a' + digit - 10);
        value /= base;
    } while (value > 0 && count < sizeof reversed);
    for (std::size_t i = 0; i < count; ++i)
        buffer[i] = reversed[count - 1 - i];
    return count;
}

void putNumber(int fd, unsigned long long value, unsigned base = 10)
{
    char buffer[32];
    put(fd, buffer, formatNumber(buffer, value, base));
}

const char *signalName(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGABRT:
        return "SIGABRT";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    default:
        return "signal";
    }
}

// Where a frame's address lies: "<library>+0x<offset>", and its exported name when it has
// one. libunwind's own naming reads the library's file and allocates for it, which would hang
// a crash inside malloc; the loader's tables are already in memory. Only the file's last
// component is written: a path could name the user's home.
void putFrameLocation(int fd, unw_word_t ip)
{
    // An address outside the loaded libraries leaves the line with its number alone.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void *>(ip), &info) == 0 || !info.dli_fname)
        return;
    const char *slash = std::strrchr(info.dli_fname, '/');
    put(fd, " ");
    put(fd, slash ? slash + 1 : info.dli_fname);
    put(fd, "+0x");
    // The offset from the load address stays the same when the library is loaded elsewhere in the
    // next run. An ip of 0x7f0000001a2b with a base of 0x7f0000000000 is written as "+0x1a2b".
    putNumber(fd, ip - reinterpret_cast<unw_word_t>(info.dli_fbase), 16);
    if (info.dli_sname) {
        put(fd, " ");
        put(fd, info.dli_sname);
    }
}

void writeBacktrace(int fd)
{
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) != 0 || unw_init_local(&cursor, &context) != 0)
        return;
    // Stepping comes before reading, so the frame that took the context is not listed. The first
    // lines therefore belong to the handler itself and the crashed code follows. maxFrames ends
    // the walk on runaway recursion.
    for (std::size_t frame = 0; frame < maxFrames && unw_step(&cursor) > 0; ++frame) {
        unw_word_t ip = 0;
        unw_get_reg(&cursor, UNW_REG_IP, &ip);
        put(fd, "  #");
        putNumber(fd, frame);
        put(fd, " 0x");
        putNumber(fd, ip, 16);
        putFrameLocation(fd, ip);
        put(fd, "\n");
    }
}

void writeBreadcrumbs(int fd)
{
    const std::size_t next = prepared.nextSlot.load();
    // Goes from the oldest kept breadcrumb to the newest. With a capacity of 200 and next at 203,
    // i runs from 3 to 202, which is slots 3 to 199 and then 0 to 2. With next at 5 it runs from 0
    // to 4.
    const std::size_t count = std::min(next, prepared.capacity);
    for (std::size_t i = next - count; i < next; ++i) {
        const Slot &slot = prepared.slots[i % prepared.capacity];
        const std::size_t length = slot.length.load();
        if (length == 0)
            continue;
        put(fd, "  ");
        put(fd, slot.text, std::min(length, slotSize));
        put(fd, "\n");
    }
}

void writeReport(int signal)
{
    // "<folder>/crash-<seconds>-<pid>.report"
    char path[pathSize + 64];
    // The name is put together by hand because the printf family is not async-signal-safe. The 64
    // bytes beyond pathSize hold the prefix, both numbers, the extension and the terminator.
    std::size_t length = std::strlen(prepared.folder);
    std::memcpy(path, prepared.folder, length);
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    const char prefix[] = "/crash-";
    std::memcpy(path + length, prefix, sizeof prefix - 1);
    length += sizeof prefix - 1;
    length += formatNumber(path + length, static_cast<unsigned long long>(now.tv_sec), 10);
    path[length++] = '-';
    length += formatNumber(path + length, static_cast<unsigned long long>(getpid()), 10);
    const std::size_t extension = std::strlen(reportExtension);
    std::memcpy(path + length, reportExtension, extension);
    path[length + extension] = '\0';

    // O_EXCL keeps an existing report from being overwritten; if the name is taken, this report is
    // given up.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    put(fd, "signal: ");
    putNumber(fd, static_cast<unsigned long long>(signal));
    put(fd, " (");
    put(fd, signalName(signal));
    put(fd, ")\nrelease: ");
    put(fd, prepared.release);
    put(fd, "\n");
    // No line break is added here, so the tags must end with one for "user: " to start its own
    // line.
    put(fd, prepared.tags);
    put(fd, "user: ");
    put(fd, prepared.user[prepared.currentUser.load()]);
    put(fd, "\ntime: ");
    putNumber(fd, static_cast<unsigned long long>(now.tv_sec));
    put(fd, "\nbacktrace:\n");
    writeBacktrace(fd);
    put(fd, "breadcrumbs:\n");
    writeBreadcrumbs(fd);
    ::fsync(fd);
    ::close(fd);
}

void handleSignal(int signal)
{
    // A second fault while reporting ends the process with that signal.
    if (!handling.exchange(true))
        writeReport(signal);
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // The signal is blocked while its handler runs, so it stays pending here and takes the default
    // action once the handler returns.
    raise(signal);
}

bool installHandlers()
{
    // After a stack overflow the normal stack has no room for a handler. The array is static
    // because the kernel keeps using it, and sigaltstack covers just the calling thread.
    static std::array<char, 64 * 1024> alternateStack;
    stack_t stack{};
    stack.ss_sp = alternateStack.data();
    stack.ss_size = alternateStack.size();
    if (sigaltstack(&stack, nullptr) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = handleSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : handledSignals)
        sigaction(signal, &action, nullptr);
    // Resolves the unwinder's lazy symbols now rather than inside the handler.
    unw_context_t context;
    unw_cursor_t cursor;
    if (unw_getcontext(&context) == 0 && unw_init_local(&cursor, &context) == 0)
        unw_step(&cursor);
    return true;
}

} // namespace

bool install(const Settings &settings)
{
    std::error_code error;
    std::filesystem::create_directories(settings.reportFolder, error);
    if (!std::filesystem::is_directory(settings.reportFolder))
        return false;
    ::chmod(settings.reportFolder.c_str(), 0700);
    // These copies come before the installed check, which is how a later call changes the texts
    // while the slots and handlers stay as they are.
    copyText(prepared.folder, pathSize, settings.reportFolder.string());
    copyText(prepared.release, textSize, settings.release);
    copyText(prepared.tags, textSize, settings.tags);
    if (installed)
        return true;
    // At least one slot, because the slot index is taken modulo the capacity.
    prepared.capacity = std::max<std::size_t>(settings.breadcrumbCapacity, 1);
    // Kept for the life of the process: a crash may come at any time, even at exit.
    prepared.slots = new Slot[prepared.capacity];
    if (!installHandlers())
        return false;
    installed = true;
    return true;
}

bool isInstalled()
{
    return installed;
}

void setUser(std::string_view text)
{
    // Two buffers: the handler always reads a whole one.
    const int spare = 1 - prepared.currentUser.load();
    // The index moves after the copy is complete, so a crash during the copy still reports the
    // previous user.
    copyText(prepared.user[spare], textSize, text);
    prepared.currentUser = spare;
}

void recordBreadcrumb(std::string_view line)
{
    if (!installed || !prepared.slots)
        return;
    // fetch_add hands a different number to each caller, so threads recording together get
    // neighbouring slots and need no lock.
    Slot &slot = prepared.slots[prepared.nextSlot.fetch_add(1) % prepared.capacity];
    // A length of 0 makes writeBreadcrumbs skip the slot while its text is being replaced. The
    // real length must be stored last.
    slot.length = 0;
    const std::size_t length = std::min(line.size(), slotSize);
    std::memcpy(slot.text, line.data(), length);
    slot.length = length;
}

} // namespace Platform::CrashReportWriter
