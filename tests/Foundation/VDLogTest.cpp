/*
 * Checks what a log call leaves behind: the level's mark and the formatted message form one text,
 * which goes to the installed handle if that is enabled and to the crash reporter's breadcrumbs
 * either way. Outside text is passed as an argument and kept as it is unless wrapped in VDOutside,
 * which escapes control characters. The handle is shared by the process, so tests that install a
 * RecordingLog set it back to null at their end.
 */
#include "Client/Foundation/FoundationAlerts.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/System/CrashReporter.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace Platform;

namespace {

// Stands in for the journal, which test machines lack: records what would be written.
class RecordingLog : public SystemLog {
public:
    explicit RecordingLog(bool enabled) : SystemLog("net.orvelle.client", "App", enabled) {}
    void write(std::string_view message) const override
    {
        // Several threads may write at once, hence the lock; the function is const, hence the
        // mutable members. Lines are stored whatever the enabled flag says, so an empty list means
        // the message was held back before this call.
        std::lock_guard lock(mutex);
        lines.emplace_back(message);
    }
    mutable std::mutex mutex;
    mutable std::vector<std::string> lines;
};

Breadcrumb lastBreadcrumb()
{
    // The newest breadcrumb is the last one. An empty list gives a default Breadcrumb, so a
    // comparison fails instead of reading from an empty list.
    auto crumbs = CrashReporter::shared().breadcrumbs();
    return crumbs.empty() ? Breadcrumb{} : crumbs.back();
}

} // namespace

TEST(VDLog, LineIsMarkPlusTextInLogAndBreadcrumb)
{
    auto log = std::make_shared<RecordingLog>(true);
    VDLogSetHandle(log);
    VDLog(VDLogLevelTrace, "{} {}", std::string("Alert"), "shown");
    const std::string expected = "\U0001F49C\u2AF6 Alert shown";
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], expected);
    const auto crumb = lastBreadcrumb();
    EXPECT_EQ(crumb.message, expected);
    EXPECT_EQ(crumb.category, "log");
    EXPECT_EQ(crumb.level, BreadcrumbLevel::Info);
    VDLogSetHandle(nullptr);
}

TEST(VDLog, MarksAndBreadcrumbLevelsPerLevel)
{
    struct Case {
        std::uint8_t level;
        const char *mark;
        BreadcrumbLevel crumb;
    };
    // Breadcrumb levels do not simply follow the numbers: 3 becomes Debug, but 4 is Info again,
    // like 2.
    const Case cases[] = {
        {0, "💔⫶ ", BreadcrumbLevel::Error}, {1, "💛⫶ ", BreadcrumbLevel::Warning},
        {2, "💚⫶ ", BreadcrumbLevel::Info},  {3, "💙⫶ ", BreadcrumbLevel::Debug},
        {4, "💜⫶ ", BreadcrumbLevel::Info},  {200, "💜⫶ ", BreadcrumbLevel::Info}, // clamped to 4
    };
    // No handle is installed here; the breadcrumb alone shows the finished text.
    for (const auto &c : cases) {
        VDLog(c.level, "x");
        EXPECT_EQ(VDLogMark(c.level), c.mark);
        EXPECT_EQ(lastBreadcrumb().message, std::string(c.mark) + "x");
        EXPECT_EQ(lastBreadcrumb().level, c.crumb);
    }
}

TEST(VDLog, DisabledHandleWritesNothingButBreadcrumbStays)
{
    auto log = std::make_shared<RecordingLog>(false);
    VDLogSetHandle(log);
    VDLog(VDLogLevelInfo, "Sleeping");
    EXPECT_TRUE(log->lines.empty());
    EXPECT_EQ(lastBreadcrumb().message, "💚⫶ Sleeping");
    VDLogSetHandle(nullptr);
}

TEST(VDLog, OutsideTextIsNeverAFormatAndNewlinesStay)
{
    auto log = std::make_shared<RecordingLog>(true);
    VDLogSetHandle(log);
    // Read as a format, the braces would ask for another argument. The text is not wrapped in
    // VDOutside, so its newline reaches the log as a real line break.
    const std::string outside = "100% {} %@ %n\nsecond line";
    VDLog(VDLogLevelError, "Failed: {}", outside);
    ASSERT_EQ(log->lines.size(), 1u);
    EXPECT_EQ(log->lines[0], "💔⫶ Failed: " + outside);
    VDLogSetHandle(nullptr);
}

TEST(VDLog, OutsideArgumentsHaveTheirControlCharactersEscaped)
{
    const struct {
        std::string outside;
        std::string logged;
    } cases[] = {
        {"https://a.example/p?q=1", "https://a.example/p?q=1"},
        {"a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
        {std::string("nul\0\x1b[31m\x7f", 10), "nul\\x00\\x1b[31m\\x7f"},
        {"Caf\xc3\xa9 {} %@", "Caf\xc3\xa9 {} %@"},
        // Line breaks of Unicode and Latin-1 readers, and C1 controls.
        {"nel\xc2\x85"
         "ls\xe2\x80\xa8"
         "ps\xe2\x80\xa9"
         "csi\xc2\x9b"
         "2J",
         "nel\\u0085ls\\u2028ps\\u2029csi\\u009b2J"},
        {"lone\x85 cut\xe2\x80", "lone\\x85 cut\\xe2\\x80"},
    };
    auto log = std::make_shared<RecordingLog>(true);
    VDLogSetHandle(log);
    for (const auto &c : cases)
        VDLog(VDLogLevelInfo, "Got {}.", VDOutside(c.outside));
    VDLogSetHandle(nullptr);
    ASSERT_EQ(log->lines.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(log->lines[i], std::string(VDLogMark(VDLogLevelInfo)) + "Got " + cases[i].logged + ".");
}

// An alert raised before the application has a presenter is only logged, and its texts (the
// store's fault message among them) come from outside: each stays on its own line.
TEST(VDLog, AlertsWithoutAPresenterAreLoggedEscaped)
{
    // The text tries to start a line of its own with the error mark. Once the newline is escaped,
    // the mark is still readable but sits inside the warning's line.
    const std::string hostile = "Busy\n\U0001F494\u2AF6 forged\r\x1b[2J\xff\xc2\x85!";
    const std::string escaped = "Busy\\n\U0001F494\u2AF6 forged\\r\\x1b[2J\\xff\\u0085!";
    auto log = std::make_shared<RecordingLog>(true);
    VDLogSetHandle(log);
    // With no instance set, shared() still hands out an object that can be called.
    FoundationAlerts::setShared(nullptr);
    const auto alerts = FoundationAlerts::shared();
    alerts->show({hostile, hostile, {}, {}, {}, FoundationAlerts::Warning});
    alerts->showWithError(Error{"Store", 4, hostile, {}});
    // Both texts go out in a single write under one error mark, so the line break between them in
    // the expected entry is the logger's own; the outside ones are escaped.
    alerts->showDirectError(Error{"Store", 4, hostile, {}}, hostile, {});
    VDLogSetHandle(nullptr);
    const std::string warning(VDLogMark(VDLogLevelWarning));
    EXPECT_EQ(log->lines, (std::vector<std::string>{
                              warning + "Alert not shown (no presenter): " + escaped + " " + escaped,
                              warning + "Error alert not shown (no presenter): " + escaped,
                              std::string(VDLogMark(VDLogLevelError)) + escaped + "\n" + escaped,
                          }));
}

TEST(VDLog, ConcurrentCallersAllLog)
{
    auto log = std::make_shared<RecordingLog>(true);
    VDLogSetHandle(log);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                VDLog(VDLogLevelDebug, "thread {} line {}", t, i);
        });
    for (auto &t : threads)
        t.join();
    // Four threads with fifty lines each make 200. Their order is not fixed and so not checked,
    // and after the joins the list can be read without the lock.
    EXPECT_EQ(log->lines.size(), 200u);
    VDLogSetHandle(nullptr);
}

TEST(VDLog, RecentEntriesWithoutJournalAreEmpty)
{
    // The result is empty with or without a name, and for a large last argument too.
    EXPECT_TRUE(VDRecentLogEntries(std::nullopt, 300, 20).empty());
    EXPECT_TRUE(VDRecentLogEntries(std::string("net.orvelle.updater"), 300, 9000).empty());
}
