/*
 * Turns one message into a set of journal fields and sends it, or formats it as a plain line when
 * the journal can't take it. Both write methods end in send, which tries the journal first and
 * falls back to standard error and a rotating file found through a process-wide map. Reading back
 * goes the other way: recentEntries narrows the journal by subsystem, process and time, then feeds
 * the matches one by one to collectNewest, which bounds how many stay in memory. Handles hold only
 * their names and the enabled flag; the map of files is shared by all of them and guarded by a
 * mutex.
 */
#include "Platform/System/SystemLog.hpp"

#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/RotatingLogFile.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <syslog.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr const char *journalSocket = "/run/systemd/journal/socket";

std::string timestamp()
{
    using namespace std::chrono;
    // The clock is read once, so the seconds and the milliseconds belong to the same instant.
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    // What is left after whole seconds: 1700000000042 ms gives 42, printed below as ".042".
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // The length excludes the terminator, so the milliseconds are written over it: 19 characters
    // of date and time leave 21 bytes of the 40 for ".042" and a new terminator.
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + length, sizeof text - length, ".%03d", static_cast<int>(millis));
    return text;
}

// Standard error and the subsystem's rotating file, one line per entry as journalctl
// would show it.
void writeWithoutJournal(const std::string &subsystem, const std::string &category, int priority,
                         std::string_view message)
{
    // Syslog priorities get smaller as they get more severe: LOG_ERR is 3 and is marked as an
    // error, LOG_NOTICE is 5 and is not.
    const std::string line = timestamp() + " " + (subsystem.empty() ? "orvelle" : subsystem) + "[" +
                             std::to_string(getpid()) + "] " + category +
                             (priority <= LOG_ERR ? " error: " : ": ") + std::string(message) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    // Never destroyed: objects with static lifetimes still log while the process exits.
    static std::mutex &filesMutex = *new std::mutex;
    static auto &files = *new std::map<std::filesystem::path, std::unique_ptr<RotatingLogFile>>;
    RotatingLogFile *file = nullptr;
    {
        // The folder is read for each entry: a process (or a test) that changes it is followed.
        const auto path = SystemLog::fallbackFile(subsystem);
        // The lock covers the lookup and the creation of the file object, not the append. Entries
        // are never erased from the map, so the pointer taken here stays valid after the lock is
        // gone; concurrent appends to one file are left to RotatingLogFile.
        std::lock_guard lock(filesMutex);
        auto &slot = files[path];
        if (!slot)
            slot = std::make_unique<RotatingLogFile>(path, SystemLog::fallbackFileBytes,
                                                     SystemLog::fallbackFilesKept);
        file = slot.get();
    }
    file->append(line);
}

} // namespace

SystemLog::SystemLog(std::string subsystem, std::string category)
    : SystemLog(std::move(subsystem), std::move(category), true)
{
}

SystemLog::SystemLog(std::string subsystem, std::string category, bool enabled)
    : enabled_(enabled), subsystem_(std::move(subsystem)), category_(std::move(category))
{
}

std::shared_ptr<SystemLog> SystemLog::disabled()
{
    // The constructor with the flag is protected, which rules out make_shared. The shared pointer
    // itself is leaked on purpose, so the handle can still be used while static objects are
    // destroyed.
    static const std::shared_ptr<SystemLog> &handle = *new std::shared_ptr<SystemLog>(new SystemLog({}, {}, false));
    return handle;
}

void SystemLog::write(std::string_view message) const
{
    send(message, LOG_NOTICE);
}

void SystemLog::writeError(std::string_view message) const
{
    // Goes to send directly and not through the virtual write, so a subclass that overrides write
    // does not see error entries.
    send(message, LOG_ERR);
}

void SystemLog::send(std::string_view message, int priorityLevel) const
{
    // Checked before any string is built, so a disabled handle costs next to nothing and touches
    // neither the journal nor the file.
    if (!enabled_)
        return;
    // The message goes as a length-delimited field so that any text, including '%', is
    // written as it stands.
    const std::string messageField = "MESSAGE=" + std::string(message);
    const std::string subsystemText = std::string(subsystemField) + "=" + subsystem_;
    const std::string categoryText = std::string(categoryField) + "=" + category_;
    const std::string identifier = "SYSLOG_IDENTIFIER=" + subsystem_;
    const std::string priority = "PRIORITY=" + std::to_string(priorityLevel);
    // These entries only point into the strings above, which must stay alive and unchanged until
    // the send returns. The const_cast is there because iovec has no const form; the data is only
    // read.
    const iovec fields[] = {
        {const_cast<char *>(messageField.data()), messageField.size()},
        {const_cast<char *>(priority.data()), priority.size()},
        {const_cast<char *>(identifier.data()), identifier.size()},
        {const_cast<char *>(subsystemText.data()), subsystemText.size()},
        {const_cast<char *>(categoryText.data()), categoryText.size()},
    };
    // The journal library drops entries without a word where its socket is missing.
    if (access(journalSocket, F_OK) != 0 || sd_journal_sendv(fields, static_cast<int>(std::size(fields))) < 0)
        writeWithoutJournal(subsystem_, category_, priorityLevel, message);
}

std::filesystem::path SystemLog::fallbackFile(const std::string &subsystem)
{
    return StandardFolders::stateHome() / "orvelle" / ((subsystem.empty() ? "orvelle" : subsystem) + ".log");
}

// Keeps a sliding window: with a maximum of 2 and the entries a, b, c, the third pushes out a and
// the result is b, c. The source is read to its end even when the window is full, because the
// newest entries come last. A maximum of 0 or less returns without calling next at all.
std::vector<LogEntry> SystemLog::collectNewest(const std::function<std::optional<LogEntry>()> &next,
                                               std::int64_t maximum)
{
    std::deque<LogEntry> kept;
    if (maximum <= 0)
        return {};
    while (auto entry = next()) {
        // Making room before the push keeps the window from ever exceeding the maximum.
        if (static_cast<std::int64_t>(kept.size()) >= maximum)
            kept.pop_front();
        kept.push_back(std::move(*entry));
    }
    return {std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())};
}

namespace {

struct JournalCloser {
    void operator()(sd_journal *j) const { sd_journal_close(j); }
};
using Journal = std::unique_ptr<sd_journal, JournalCloser>;

// The journal returns the whole "NAME=value" pair in memory that it may reuse on the next call, so
// the value is copied. Splitting at the first '=' keeps later ones: "MESSAGE=a=b" gives "a=b".
std::optional<std::string> fieldText(sd_journal *j, const char *field)
{
    const void *data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(j, field, &data, &length) < 0)
        return std::nullopt;
    std::string_view text(static_cast<const char *>(data), length);
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    return std::string(text.substr(eq + 1));
}

} // namespace

std::vector<LogEntry> SystemLog::recentEntries(const std::string &subsystem, std::int64_t seconds,
                                               std::int64_t maximum,
                                               const std::optional<std::string> &journalDirectory)
{
    sd_journal *raw = nullptr;
    const int opened = journalDirectory ? sd_journal_open_directory(&raw, journalDirectory->c_str(), 0)
                                        : sd_journal_open(&raw, SD_JOURNAL_LOCAL_ONLY);
    if (opened < 0 || !raw)
        return {};
    // Owns the journal from here on, so the early returns below close it too.
    Journal journal(raw);

    const std::string subsystemMatch = std::string(subsystemField) + "=" + subsystem;
    const std::string pidMatch = "_PID=" + std::to_string(getpid());
    // Matches on different fields must both hold, so entries of other processes with the same
    // subsystem are left out.
    if (sd_journal_add_match(raw, subsystemMatch.data(), subsystemMatch.size()) < 0 ||
        sd_journal_add_match(raw, pidMatch.data(), pidMatch.size()) < 0)
        return {};

    using namespace std::chrono;
    const auto nowUsec = duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
    // Microseconds, like the journal's own times. A span longer than the time since 1970 makes
    // this negative, and the seek then starts at 0 instead of wrapping to a huge unsigned value.
    const std::int64_t since = nowUsec - seconds * 1'000'000;
    if (sd_journal_seek_realtime_usec(raw, since > 0 ? static_cast<uint64_t>(since) : 0) < 0)
        return {};

    return collectNewest(
        [&]() -> std::optional<LogEntry> {
            // 0 means the end and a negative value an error; both end the reading, and what was
            // collected so far is still returned.
            while (sd_journal_next(raw) > 0) {
                uint64_t usec = 0;
                // The time is checked again for each entry, since the wall clock can be set back
                // and entries after the seek position need not all be later than it.
                if (sd_journal_get_realtime_usec(raw, &usec) < 0 || static_cast<std::int64_t>(usec) < since)
                    continue;
                auto message = fieldText(raw, "MESSAGE");
                if (!message)
                    continue;
                return LogEntry{Date{static_cast<double>(usec) / 1e6}, std::move(*message)};
            }
            return std::nullopt;
        },
        maximum);
}

} // namespace Platform
