#pragma once
// The system log: entries go to the journal with a subsystem and a category field, and the
// recent entries of one subsystem written by this process can be read back. Where there is
// no journal (a container, a minimal desktop) entries go to standard error and to
// "<subsystem>.log" in $XDG_STATE_HOME/orvelle (rotated at 1 MiB, three old files kept);
// the reader then finds nothing.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct LogEntry {
    Date date;
    std::string message;
};

class SystemLog {
  public:
    // Journal fields that carry the subsystem and the category of every entry.
    static constexpr const char *subsystemField = "LOG_SUBSYSTEM";
    static constexpr const char *categoryField = "LOG_CATEGORY";

    // A handle that writes to the journal under the subsystem and category.
    SystemLog(std::string subsystem, std::string category);
    virtual ~SystemLog() = default;

    // The handle that writes nothing.
    static std::shared_ptr<SystemLog> disabled();

    bool isEnabled() const { return enabled_; }
    const std::string &subsystem() const { return subsystem_; }
    const std::string &category() const { return category_; }

    // Writes the text as one entry at notice priority, unchanged (newlines included).
    // Failures are ignored: logging never fails towards its caller.
    virtual void write(std::string_view message) const;
    // The same at error priority.
    void writeError(std::string_view message) const;

    // Entries of the subsystem written by this process in the last `seconds`, oldest first,
    // at most the newest `maximum` of them (none for a maximum of 0 or less). Runs on the
    // caller's thread. `journalDirectory` reads the journal files of that folder instead of
    // the system's journal.
    static std::vector<LogEntry> recentEntries(const std::string &subsystem, std::int64_t seconds,
                                               std::int64_t maximum,
                                               const std::optional<std::string> &journalDirectory = {});

    // The file entries go to where there is no journal.
    static std::filesystem::path fallbackFile(const std::string &subsystem);
    static constexpr std::uintmax_t fallbackFileBytes = 1 << 20;
    static constexpr int fallbackFilesKept = 3;

    // Takes entries from `next` until it answers none and keeps the newest `maximum`,
    // oldest first.
    static std::vector<LogEntry> collectNewest(const std::function<std::optional<LogEntry>()> &next,
                                               std::int64_t maximum);

  protected:
    SystemLog(std::string subsystem, std::string category, bool enabled);

  private:
    void send(std::string_view message, int priority) const;

    bool enabled_ = true;
    std::string subsystem_;
    std::string category_;
};

} // namespace Platform
