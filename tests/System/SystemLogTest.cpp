/*
 * Feeds SystemLog's newest-entries collector from a counting lambda, then writes and reads with no
 * journal entries to be had. The first half needs nothing from the system, and the second hands
 * the reader an empty folder and a path that does not exist.
 */
#include "Platform/System/SystemLog.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

std::vector<LogEntry> collect(int count, std::int64_t maximum)
{
    int produced = 0;
    return SystemLog::collectNewest(
        [&]() -> std::optional<LogEntry> {
            // The empty optional ends the feed. Numbers start at 1, so a message equals its place
            // in the feed.
            if (produced == count)
                return std::nullopt;
            ++produced;
            return LogEntry{Date{double(produced)}, std::to_string(produced)};
        },
        maximum);
}

} // namespace

TEST(SystemLog, KeepsTheNewestEntriesOldestFirst)
{
    // With room for 20 of 35 entries the first 15 drop out, leaving 16 to 35.
    auto kept = collect(35, 20);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front().message, "16");
    EXPECT_EQ(kept.back().message, "35");
    EXPECT_EQ(collect(5, 20).size(), 5u);
    EXPECT_TRUE(collect(5, 0).empty());
    EXPECT_TRUE(collect(5, -1).empty());
}

TEST(SystemLog, WithoutJournalWritesNothingAndReadsNothing)
{
    SystemLog log("net.example.test", "App");
    EXPECT_TRUE(log.isEnabled());
    log.write("a line with % and\nnewlines"); // must not fail without a journal
    EXPECT_FALSE(SystemLog::disabled()->isEnabled());
    SystemLog::disabled()->write("dropped");

    const auto empty = OrvelleTest::makeTemporaryFolder("journal");
    EXPECT_TRUE(SystemLog::recentEntries("net.example.test", 300, 20, empty.string()).empty());
    EXPECT_TRUE(SystemLog::recentEntries("net.example.test", 300, 20, "/nonexistent/journal").empty());
}
