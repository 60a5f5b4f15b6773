// A download process killed with SIGKILL at several points, the join among them, resumes in
// a new process and ends with the right file, without fetching again the chunks that were
// verified on disk; the file has its final name only once it passed its check.

#include "tests/Downloads/DownloadTestSupport.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <set>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

using namespace DownloadTest;

namespace {

const std::filesystem::path driverPath =
    std::filesystem::path(ORVELLE_TEST_OUTPUT).parent_path() / "tools/orvelle-download/orvelle-download";

// Runs the driver; what it prints goes to `output` when one is given.
pid_t spawnDriver(const std::string &url, const std::filesystem::path &folder,
                  std::vector<std::string> extra = {}, const std::filesystem::path &output = "/dev/null")
{
    std::vector<std::string> args{driverPath.string(), url, folder.string()};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    posix_spawn(&pid, driverPath.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::set<int> requestedChunks(const std::vector<OrvelleStandin::StandinRequest> &requests,
                              std::size_t chunkSize)
{
    std::set<int> out;
    for (const auto &r : requests)
        if (auto range = r.header("Range"))
            out.insert(static_cast<int>(std::stoull(range->substr(6)) / chunkSize));
    return out;
}

// Kills the driver once its join has gone past chunk `chunk` (it says so on its output);
// true when it was still running.
bool killInJoin(pid_t pid, const std::filesystem::path &output, std::size_t chunk)
{
    const std::string joined = "joined " + std::to_string(chunk) + "\n";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (readFile(output).find(joined) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFSIGNALED(status);
}

// Holds the answers to chunk requests at or past a chunk number until the number moves on, so
// a download on a fast (or a slow) machine cannot finish before the test kills it.
class ChunkGate {
  public:
    explicit ChunkGate(std::size_t chunkSize) : chunkSize_(chunkSize) {}
    ~ChunkGate() { open(); }
    void moveTo(int chunk)
    {
        {
            std::lock_guard lock(mutex_);
            gate_ = chunk;
        }
        moved_.notify_all();
    }
    void open() { moveTo(std::numeric_limits<int>::max()); }
    // Called on the server's thread for the request.
    void pass(const OrvelleStandin::StandinRequest &request)
    {
        auto range = request.header("Range");
        if (!range)
            return;
        const int chunk = static_cast<int>(std::stoull(range->substr(6)) / chunkSize_);
        std::unique_lock lock(mutex_);
        moved_.wait(lock, [&] { return chunk < gate_; });
    }

  private:
    std::size_t chunkSize_;
    std::mutex mutex_;
    std::condition_variable moved_;
    int gate_ = std::numeric_limits<int>::max();
};

} // namespace

class CrashResumeTest : public DownloadFixture {};

TEST_F(CrashResumeTest, KilledDownloadsResumeWithoutRefetchingVerifiedChunks)
{
    if (!std::filesystem::exists(driverPath))
        GTEST_SKIP() << "orvelle-download not built at " << driverPath;
    constexpr std::size_t chunkSize = 256 << 10;
    const std::string name = "Crash.dmg";
    const std::string content = randomBytes(40 * chunkSize + 1234, 11);
    downloads.addFile(name, content, {.manifestChunkSize = chunkSize});
    downloads.setSlowPause(0.02);
    auto gate = std::make_shared<ChunkGate>(chunkSize);
    downloads.setFaultHook([gate](const OrvelleStandin::StandinRequest &r) {
        if (!r.header("Range") || r.path.find(".md5") != std::string::npos)
            return OrvelleStandin::DownloadFault::None;
        gate->pass(r);
        return OrvelleStandin::DownloadFault::Slow;
    });
    // Whatever way the test ends, no server thread stays held.
    struct GateOpener {
        ChunkGate &gate;
        ~GateOpener() { gate.open(); }
    } opener{*gate};

    for (std::size_t killAt : {3u, 15u, 30u}) {
        gate->moveTo(static_cast<int>(killAt));
        store.clearRequestLog();
        pid_t pid = spawnDriver(downloads.url(name), savePath);
        ASSERT_GT(pid, 0);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (chunksKeptOnDisk(savePath, name, content, chunkSize).size() < killAt &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the download ended before the kill at " << killAt;
        std::set<int> kept = chunksKeptOnDisk(savePath, name, content, chunkSize);
        ASSERT_GE(kept.size(), killAt);

        // The next run must not ask again for any chunk that was verified on disk.
        store.clearRequestLog();
        pid = spawnDriver(downloads.url(name), savePath);
        // Some chunk is still missing, so the run asks for one: what it asks first shows
        // whether it starts over.
        deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (requestedChunks(gets(name), chunkSize).empty() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::set<int> asked = requestedChunks(gets(name), chunkSize);
        ASSERT_FALSE(asked.empty());
        for (int chunk : kept)
            EXPECT_FALSE(asked.count(chunk))
                << "chunk " << chunk << " fetched again after the kill at " << killAt;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }

    // A run killed while it joins: the chunks in place stay, and there is no file under the
    // final name yet.
    gate->open();
    store.clearRequestLog();
    const auto output = OrvelleTest::makeTemporaryFolder("driver") / "output";
    pid_t pid = spawnDriver(downloads.url(name), savePath, {"--join-pause", "0.05"}, output);
    ASSERT_TRUE(killInJoin(pid, output, 5)) << "the download ended before the kill in its join";
    int status = 0;
    EXPECT_FALSE(std::filesystem::exists(savePath / name));
    EXPECT_FALSE(std::filesystem::exists(savePath / (name + ".dl") / (name + ".0")));

    // The last run fetches nothing and goes to the end.
    store.clearRequestLog();
    pid = spawnDriver(downloads.url(name), savePath);
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(readFile(savePath / name) == content);
    EXPECT_TRUE(requestedChunks(gets(name), chunkSize).empty());
    EXPECT_FALSE(std::filesystem::exists(savePath / (name + ".dl")));
}

// Without a manifest the chunks in place are known by the join's record, which carries the
// server's date: a run killed in its join fetches none of them again.
TEST_F(CrashResumeTest, AJoinKilledWithoutAManifestGoesOn)
{
    if (!std::filesystem::exists(driverPath))
        GTEST_SKIP() << "orvelle-download not built at " << driverPath;
    constexpr std::size_t chunkSize = 1 << 20;
    const std::string name = "Bare.zip";
    const std::string content = randomBytes(12 * chunkSize + 777, 12);
    downloads.addFile(name, content, {});
    const auto output = OrvelleTest::makeTemporaryFolder("driver") / "output";
    for (std::size_t killAt : {3u, 7u}) {
        pid_t pid = spawnDriver(downloads.url(name), savePath,
                                {"--md5", md5Hex(content), "--join-pause", "0.1"}, output);
        ASSERT_TRUE(killInJoin(pid, output, killAt)) << "the download ended before the kill at " << killAt;
        EXPECT_FALSE(std::filesystem::exists(savePath / name));
    }
    store.clearRequestLog();
    pid_t pid = spawnDriver(downloads.url(name), savePath, {"--md5", md5Hex(content)});
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(readFile(savePath / name) == content);
    EXPECT_TRUE(requestedChunks(gets(name), chunkSize).empty());
}

// Two processes download one name into one folder at once: one ends with the right file,
// the other refuses at once and says why.
TEST_F(CrashResumeTest, TwoProcessesOfOneName)
{
    if (!std::filesystem::exists(driverPath))
        GTEST_SKIP() << "orvelle-download not built at " << driverPath;
    const std::string name = "Shared.dmg";
    const std::string content = randomBytes(6 * (256 << 10) + 99, 14);
    downloads.addFile(name, content, {.manifestChunkSize = 256 << 10});
    // The chunks are held until the second has answered: the two always overlap. A held
    // request reaches the log only once answered, so the hook tells when one has come.
    const auto fetching = std::make_shared<std::atomic<bool>>(false);
    downloads.setFaultHook([fetching](const OrvelleStandin::StandinRequest &r) {
        if (!r.header("Range"))
            return OrvelleStandin::DownloadFault::None;
        *fetching = true;
        return OrvelleStandin::DownloadFault::Held;
    });
    store.clearRequestLog();
    pid_t one = spawnDriver(downloads.url(name), savePath, {"--md5", md5Hex(content)});
    // The second starts once the first is fetching, however slowly a loaded machine starts
    // processes: the two always overlap.
    ASSERT_TRUE(OrvelleTest::waitUntil([&] { return fetching->load(); })) << "the first never asked for a chunk";
    pid_t two = spawnDriver(downloads.url(name), savePath, {"--md5", md5Hex(content)});
    // The second refuses while the first is held; then the first goes on and ends.
    int twoStatus = 0, oneStatus = 0;
    const bool twoEnded = OrvelleTest::waitUntil([&] { return ::waitpid(two, &twoStatus, WNOHANG) == two; });
    downloads.release();
    if (!twoEnded)
        ::waitpid(two, &twoStatus, 0);
    ::waitpid(one, &oneStatus, 0);
    ASSERT_TRUE(twoEnded) << "the second ran on beside the first";
    ASSERT_TRUE(WIFEXITED(twoStatus) && WIFEXITED(oneStatus));
    EXPECT_EQ(WEXITSTATUS(twoStatus), 109);
    EXPECT_EQ(WEXITSTATUS(oneStatus), 0);
    EXPECT_TRUE(readFile(savePath / name) == content);
    EXPECT_FALSE(std::filesystem::exists(savePath / (name + ".dl")));
}

// A download the engine refuses ends the process with the error's own code and its words, and
// leaves nothing in the save folder: no chunk folder, no lock, no join record. A chunk folder
// that is a link is another's, and stays as it was.
TEST_F(CrashResumeTest, RefusedDownloadsExitWithTheirOwnCodeAndLeaveNothing)
{
    if (!std::filesystem::exists(driverPath))
        GTEST_SKIP() << "orvelle-download not built at " << driverPath;
    const std::string content = randomBytes(3 * (1 << 20) + 5, 15);
    const auto elsewhere = OrvelleTest::makeTemporaryFolder("elsewhere");
    std::filesystem::create_symlink(elsewhere, savePath / "Linked.dmg.dl");
    const struct {
        std::string name;
        OrvelleStandin::StandinDownloads::Options options;
        int code;
        std::string words;
    } cases[] = {
        {"Huge.dmg", {.headLengthText = "1125899906842624"}, 118, "announces 1125899906842624 bytes"},
        {"Endless.dmg",
         {.headLengthText = "18446744073709551616"},
         118,
         "announces more than 9223372036854775807 bytes"},
        {"Long.dmg", {.headLengthError = 1000}, 108, "but sends a file of"},
        // A signed length is no length HTTP knows: the size is unknown, in the alert's words.
        {"Signed.dmg", {.headLengthText = "+3145733"}, 102, "could not return an exact size"},
        {"Linked.dmg", {}, 117, "is a link"},
        {"Game.exe", {}, 100,
         "The download request for “" + downloads.url("Game.exe") + "” could not be resolved."},
    };
    const auto output = OrvelleTest::makeTemporaryFolder("driver") / "output";
    for (const auto &c : cases) {
        downloads.addFile(c.name, content, c.options);
        const pid_t pid = spawnDriver(downloads.url(c.name), savePath, {}, output);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status)) << c.name;
        EXPECT_EQ(WEXITSTATUS(status), c.code) << c.name;
        const std::string said = readFile(output);
        EXPECT_NE(said.find("failed: VDDownloadFile " + std::to_string(c.code) + " "), std::string::npos)
            << said;
        EXPECT_NE(said.find(c.words), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(savePath / c.name)) << c.name;
    }
    for (const char *name : {"Huge.dmg", "Endless.dmg", "Long.dmg", "Signed.dmg"})
        EXPECT_FALSE(std::filesystem::exists(savePath / (std::string(name) + ".dl"))) << name;
    EXPECT_TRUE(std::filesystem::is_symlink(savePath / "Linked.dmg.dl"));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}
