/*
 * Exercises choosing the newest log entries, writing log lines when no journal takes them, and
 * rotating the log file at a byte cap. The selection test feeds numbered entries through a
 * callback, so the expected survivors can be read off their messages. The writing test depends on
 * the machine: its text checks run only where no journal socket exists. The rotation test marks
 * each line by its first character and then looks for that character in the numbered files.
 */
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/RotatingLogFile.hpp"
#include "Platform/System/SystemLog.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace Platform;

namespace {

// Feeds collectNewest entries numbered from 1 to count, each using its number as both date and
// message. An empty optional ends the supply.
std::vector<LogEntry> collect(int count, std::int64_t maximum)
{
    int produced = 0;
    return SystemLog::collectNewest(
        [&]() -> std::optional<LogEntry> {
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
    // Of the entries 1 to 35 the last 20 stay, which are 16 to 35, with the oldest in front.
    auto kept = collect(35, 20);
    ASSERT_EQ(kept.size(), 20u);
    EXPECT_EQ(kept.front().message, "16");
    EXPECT_EQ(kept.back().message, "35");
    EXPECT_EQ(collect(5, 20).size(), 5u);
    EXPECT_TRUE(collect(5, 0).empty());
    // A negative maximum keeps nothing, just as zero does.
    EXPECT_TRUE(collect(5, -1).empty());
}

TEST(SystemLog, WithoutJournalWritesToStandardErrorAndARotatingFileAndReadsNothing)
{
    SystemLog log("net.example.test", "App");
    EXPECT_TRUE(log.isEnabled());
    const auto file = SystemLog::fallbackFile("net.example.test");
    EXPECT_EQ(file, Platform::StandardFolders::stateHome() / "orvelle/net.example.test.log");
    // Two parents up from the log file lies the state folder itself. XDG_STATE_HOME has to be set
    // here, because a null from getenv cannot be compared with a string.
    EXPECT_EQ(file.parent_path().parent_path().string(), std::getenv("XDG_STATE_HOME"));
    SystemLog::disabled()->write("dropped");
    testing::internal::CaptureStderr();
    log.write("a line with % and\nnewlines"); // must not fail without a journal
    log.writeError("went wrong");
    const std::string errors = testing::internal::GetCapturedStderr();
    if (std::filesystem::exists("/run/systemd/journal/socket")) {
        SUCCEED() << "this machine has a journal; the entries went there";
    } else {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        // The file and standard error must carry the same lines. The percent sign and the inner
        // newline come through unchanged, and one newline ends each entry.
        for (const std::string &written : {text.str(), errors}) {
            EXPECT_NE(written.find("net.example.test["), std::string::npos) << written;
            EXPECT_NE(written.find("App: a line with % and\nnewlines\n"), std::string::npos) << written;
            EXPECT_NE(written.find("App error: went wrong\n"), std::string::npos) << written;
            EXPECT_EQ(written.find("dropped"), std::string::npos);
        }
    }

    const auto empty = OrvelleTest::makeTemporaryFolder("journal");
    EXPECT_TRUE(SystemLog::recentEntries("net.example.test", 300, 20, empty.string()).empty());
    EXPECT_TRUE(SystemLog::recentEntries("net.example.test", 300, 20, "/nonexistent/journal").empty());
}

TEST(SystemLog, TheFileRotatesAtItsCapKeepingAFewOldOnes)
{
    const auto folder = OrvelleTest::makeTemporaryFolder("logs");
    // The test does not create "sub"; the first append has to. The cap is 100 bytes, with two old
    // files kept beside the current one.
    RotatingLogFile file(folder / "sub/app.log", 100, 2);
    const std::string line(40, 'x');
    // Eight lines of 41 bytes: two to a file before the cap.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(file.append(std::to_string(i) + line.substr(1) + "\n"));
    const auto read = [&](const std::string &name) {
        std::ifstream in(folder / "sub" / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    EXPECT_EQ(read("app.log").substr(0, 1) + read("app.log").substr(41, 1), "67");
    EXPECT_EQ(read("app.log.1").substr(0, 1) + read("app.log.1").substr(41, 1), "45");
    EXPECT_EQ(read("app.log.2").substr(0, 1) + read("app.log.2").substr(41, 1), "23");
    EXPECT_FALSE(std::filesystem::exists(folder / "sub/app.log.3"));
    for (const char *name : {"app.log", "app.log.1", "app.log.2"})
        EXPECT_LE(std::filesystem::file_size(folder / "sub" / name), 100u) << name;

    // An entry larger than the cap still gets written, alone in its file.
    ASSERT_TRUE(file.append(std::string(150, 'y') + "\n"));
    EXPECT_EQ(read("app.log"), std::string(150, 'y') + "\n");
    EXPECT_EQ(read("app.log.1").substr(0, 1), "6");
    // A folder that cannot be made answers false, without throwing.
    std::ofstream(folder / "plain") << "file";
    EXPECT_FALSE(RotatingLogFile(folder / "plain/app.log", 100, 2).append("z\n"));
}
