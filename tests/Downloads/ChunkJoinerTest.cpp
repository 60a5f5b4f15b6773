#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/InPlaceJoin.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Downloads/VDChunk.hpp"
#include "Client/Downloads/VDChunkJoiner.hpp"
#include "Client/Downloads/VDChunkVerifier.hpp"
#include "Client/Foundation/MD5Stream.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <future>
#include <thread>
#include <unistd.h>

using namespace Downloads;
using namespace DownloadTest;

namespace {

VDChunkJoinPlan planFor(const std::filesystem::path &save, std::uint64_t chunks, std::uint64_t chunkSize,
                        std::uint64_t fileSize, std::string md5, std::string altMD5 = {})
{
    VDChunkJoinPlan plan;
    plan.savePath = save;
    plan.fileName = "G.dmg";
    plan.chunksExpected = chunks;
    plan.chunkSize = chunkSize;
    plan.fileSize = fileSize;
    plan.md5 = std::move(md5);
    plan.altMD5 = std::move(altMD5);
    return plan;
}

std::string upper(std::string text)
{
    for (auto &ch : text)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return text;
}

} // namespace

TEST(ChunkJoiner, JoinsOnlyWholeVerifiedFiles)
{
    const std::string a = randomBytes(1000, 1), b = randomBytes(1000, 2), c = randomBytes(500, 3);
    const std::string whole = a + b + c;
    const std::string wrong = md5Hex("something else");
    struct Case {
        const char *what;
        std::vector<int> present;
        std::uint64_t chunks;
        std::string md5, altMD5;
        bool chunksMatchManifest;
        bool success;
        std::int32_t err;
        bool folderKept;
    };
    const Case cases[] = {
        {"manifest hash", {0, 1, 2}, 3, md5Hex(whole), "", true, true, 0, false},
        {"details checksum only", {0, 1, 2}, 3, "", md5Hex(whole), false, true, 0, false},
        {"hash differs only in case",
         {0, 1, 2},
         3,
         upper(md5Hex(whole)),
         upper(md5Hex(whole)),
         true,
         true,
         0,
         false},
        {"manifest right, caller's checksum wrong",
         {0, 1, 2},
         3,
         md5Hex(whole),
         wrong,
         true,
         false,
         0,
         false},
        {"manifest's whole digest contradicts its chunks: the caller's decides",
         {0, 1, 2},
         3,
         wrong,
         md5Hex(whole),
         true,
         true,
         0,
         false},
        {"contradicted manifest and no caller's checksum", {0, 1, 2}, 3, wrong, "", true, false, 0, false},
        {"manifest wrong and chunks not checked by it",
         {0, 1, 2},
         3,
         wrong,
         md5Hex(whole),
         false,
         false,
         0,
         false},
        {"no checksum at all is not verified", {0, 1, 2}, 3, "", "", false, false, 0, false},
        {"a missing chunk fails and keeps the rest",
         {0, 2},
         3,
         "",
         md5Hex(whole),
         false,
         false,
         VDChunkJoinerErrorOpen,
         true},
        {"no chunks", {}, 0, "", "", false, false, 0, true},
    };
    const std::string parts[] = {a, b, c};
    for (const auto &k : cases) {
        auto save = OrvelleTest::makeTemporaryFolder("join");
        std::filesystem::create_directories(save / "G.dmg.dl");
        for (int i : k.present)
            ASSERT_TRUE(Platform::AtomicFile::writeFile(save / "G.dmg.dl" / ("G.dmg." + std::to_string(i)),
                                                        parts[i]));
        // A finished file of the same name is replaced only by a file that passed.
        ASSERT_TRUE(Platform::AtomicFile::writeFile(save / "G.dmg", std::string("finished earlier")));
        VDChunkJoinPlan plan = planFor(save, k.chunks, 1000, 2500, k.md5, k.altMD5);
        plan.chunksMatchManifest = k.chunksMatchManifest;
        VDChunkJoinResult result = VDChunkJoiner(plan, {}).join();
        EXPECT_EQ(result.success, k.success) << k.what;
        EXPECT_EQ(result.err, k.err) << k.what;
        EXPECT_EQ(std::filesystem::exists(save / "G.dmg.dl"), k.folderKept) << k.what;
        EXPECT_EQ(readFile(save / "G.dmg") == whole, k.success) << k.what;
        if (!k.success) {
            EXPECT_EQ(readFile(save / "G.dmg"), "finished earlier") << k.what;
        }
        for (int i : k.present) {
            auto chunk = save / "G.dmg.dl" / ("G.dmg." + std::to_string(i));
            EXPECT_EQ(std::filesystem::exists(chunk), k.folderKept) << k.what;
        }
    }
}

// A join stopped midway leaves the bytes joined so far and the chunks not yet joined; the
// next join goes on from there, and the file gets its name only when it passed.
TEST(ChunkJoiner, GoesOnFromAStoppedJoin)
{
    const std::string parts[] = {randomBytes(1000, 8), randomBytes(1000, 9), randomBytes(1000, 10),
                                 randomBytes(300, 11)};
    const std::string whole = parts[0] + parts[1] + parts[2] + parts[3];
    struct Case {
        const char *what;
        std::string joinedBefore;
        std::vector<int> present;
        bool success;
    };
    const Case cases[] = {
        {"stopped after two chunks", whole.substr(0, 2000), {2, 3}, true},
        {"stopped before the second chunk went", whole.substr(0, 2000), {1, 2, 3}, true},
        {"stopped inside the third chunk's copy", whole.substr(0, 2500), {2, 3}, true},
        {"stopped after the last chunk, before the name", whole, {}, true},
        {"the join is shorter than the missing chunks", whole.substr(0, 1000), {2, 3}, false},
    };
    for (const auto &k : cases) {
        auto save = OrvelleTest::makeTemporaryFolder("join");
        const auto folder = save / "G.dmg.dl";
        std::filesystem::create_directories(folder);
        ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / "G.dmg.joining", k.joinedBefore));
        for (int i : k.present)
            ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / ("G.dmg." + std::to_string(i)), parts[i]));
        VDChunkJoinResult result = VDChunkJoiner(planFor(save, 4, 1000, 3300, md5Hex(whole)), {}).join();
        EXPECT_EQ(result.success, k.success) << k.what;
        EXPECT_EQ(std::filesystem::exists(save / "G.dmg"), k.success) << k.what;
        if (k.success) {
            EXPECT_TRUE(readFile(save / "G.dmg") == whole) << k.what;
            EXPECT_FALSE(std::filesystem::exists(folder)) << k.what;
        } else {
            EXPECT_EQ(result.err, VDChunkJoinerErrorOpen) << k.what;
            EXPECT_TRUE(std::filesystem::exists(folder / "G.dmg.2")) << k.what;
        }
    }

    // A cancelled join names nothing and keeps what it joined for the next one.
    auto save = OrvelleTest::makeTemporaryFolder("join");
    std::filesystem::create_directories(save / "G.dmg.dl");
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(
            Platform::AtomicFile::writeFile(save / "G.dmg.dl" / ("G.dmg." + std::to_string(i)), parts[i]));
    VDChunkJoiner cancelled(planFor(save, 4, 1000, 3300, md5Hex(whole)), {});
    cancelled.cancel();
    EXPECT_FALSE(cancelled.join().success);
    EXPECT_FALSE(std::filesystem::exists(save / "G.dmg"));
    EXPECT_TRUE(VDChunkJoiner(planFor(save, 4, 1000, 3300, md5Hex(whole)), {}).join().success);
    EXPECT_TRUE(readFile(save / "G.dmg") == whole);
}

namespace {

// A join in progress of `parts` (chunks of `chunkSize` bytes but the last) and the whole-file
// hash fed from it, as a download file sets them up.
struct FedJoin {
    FedJoin(std::vector<std::string> chunks, std::uint64_t size, std::size_t processors = 8)
        : save(OrvelleTest::makeTemporaryFolder("fed")), parts(std::move(chunks)), chunkSize(size),
          join({save, "G.dmg", fileSize(), chunkSize, parts.size(), std::nullopt}),
          running(std::make_shared<VDRunningMD5>(
              [joining = ChunkStore::joiningFile(save, "G.dmg"), size, count = parts.size()](std::uint64_t n) {
                  return VDRunningMD5::ChunkPlace(joining, n * size,
                                                  n + 1 == count ? VDRunningMD5::ChunkPlace::toTheEnd : size);
              },
              nullptr, processors))
    {
    }
    std::uint64_t fileSize() const
    {
        std::uint64_t total = 0;
        for (const auto &part : parts)
            total += part.size();
        return total;
    }
    std::string whole() const
    {
        std::string out;
        for (const auto &part : parts)
            out += part;
        return out;
    }
    // Chunk `n` written in place; the hash is told unless it was kept from an earlier run.
    void write(std::size_t n, bool thisRun = true, VDPendingBytes::Ticket room = {})
    {
        ASSERT_TRUE(join.writeChunk(n, parts[n]));
        if (thisRun)
            running->chunkWritten(n, parts[n], std::move(room));
    }
    VDRunningMD5::State state(std::string *digest = nullptr)
    {
        Encryption::MD5Stream stream;
        const auto fed = running->copyState(stream);
        if (digest)
            *digest = Encryption::digestAsString(stream.finish());
        return fed;
    }
    VDChunkJoinResult joinAll()
    {
        return VDChunkJoiner(planFor(save, parts.size(), chunkSize, fileSize(), md5Hex(whole())), {}, running)
            .join();
    }

    std::filesystem::path save;
    std::vector<std::string> parts;
    std::uint64_t chunkSize;
    InPlaceJoin join;
    std::shared_ptr<VDRunningMD5> running;
};

std::vector<std::string> randomParts(std::vector<std::size_t> sizes, unsigned seed)
{
    std::vector<std::string> parts;
    for (std::size_t size : sizes)
        parts.push_back(randomBytes(size, seed++));
    return parts;
}

} // namespace

// The whole-file hash fed while chunks are written in place: in file order whatever order the
// chunks come in, never past a chunk this run did not write, and finished by the join.
TEST(ChunkJoiner, FinishesTheHashFedWhileChunksWereWritten)
{
    struct Case {
        const char *what;
        std::vector<int> writtenThisRun; // in the order the writes finish
        std::uint64_t fed;
    };
    const Case cases[] = {
        {"in order", {0, 1, 2, 3}, 4},
        {"out of order", {2, 1, 3, 0}, 4},
        {"a chunk kept from an earlier run stops the feed", {0, 2, 3}, 1},
        {"the first chunk kept from an earlier run: nothing fed", {1, 2, 3}, 0},
    };
    for (const auto &k : cases) {
        FedJoin fed(randomParts({1000, 1000, 1000, 700}, 4), 1000);
        for (int i = 0; i < 4; ++i)
            if (std::find(k.writtenThisRun.begin(), k.writtenThisRun.end(), i) == k.writtenThisRun.end())
                fed.write(i, false);
        for (int i : k.writtenThisRun)
            fed.write(i);
        EXPECT_EQ(fed.state().chunks, k.fed) << k.what;
        const VDChunkJoinResult result = fed.joinAll();
        EXPECT_TRUE(result.success) << k.what;
        EXPECT_EQ(result.resultingHash, md5Hex(fed.whole())) << k.what;
        EXPECT_TRUE(readFile(fed.save / "G.dmg") == fed.whole()) << k.what;
    }
}

namespace {

// Four writers checking and writing every fourth chunk from the end, the feed always behind.
void checkAndFeedConcurrently(std::size_t processors)
{
    constexpr int count = 64;
    std::vector<std::size_t> sizes(count, 4096);
    FedJoin fed(randomParts(sizes, 100), 4096, processors);
    std::atomic<int> wrongDigests{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w)
        writers.emplace_back([&, w] {
            for (int i = count - 1 - w; i >= 0; i -= 4) {
                Encryption::Digest expected;
                Encryption::calculateDigest(Encryption::bytesOf(fed.parts[i]), expected);
                std::promise<Encryption::Digest> checked;
                fed.running->checkChunk(i, fed.parts[i], expected,
                                        [&checked](const Encryption::Digest &d) { checked.set_value(d); });
                if (checked.get_future().get() != expected)
                    ++wrongDigests;
                fed.write(i);
            }
        });
    for (auto &writer : writers)
        writer.join();
    EXPECT_EQ(wrongDigests.load(), 0);
    std::string digest;
    EXPECT_EQ(fed.state(&digest).chunks, std::uint64_t(count));
    EXPECT_EQ(digest, md5Hex(fed.whole()));
    EXPECT_TRUE(fed.joinAll().success);
}

} // namespace

// Checks and the whole-file hash share the work whoever brings it, on two processors side by
// side, on more each on its own thread: four writers checking and writing every fourth chunk
// from the end, the feed always behind, every digest right.
TEST(ChunkJoiner, HashFedByConcurrentWritersCoversEveryChunkInOrder)
{
    for (const std::size_t processors : {2, 8}) {
        SCOPED_TRACE(processors);
        checkAndFeedConcurrently(processors);
    }
}

// A chunk fed from the body its writer left is then compared with what the join holds: one
// changed on disk before that fails the join, which names nothing. Bodies are held within the
// budget, their room given back once they have served; a chunk whose body does not fit is
// read from the join instead, where its change shows in the digest.
TEST(ChunkJoiner, ChunksFedFromTheirBodiesAreComparedWithTheJoin)
{
    constexpr std::uint64_t big = VDRunningMD5::maximumHeldBytes / 2 + 1;
    struct Case {
        const char *what;
        std::vector<std::size_t> sizes; // chunks 1.. are written first, chunk 0 last
        bool changeChunkOne;            // after its write, before chunk 0 lets the feed reach it
        bool changedOnDisk;
        bool named;
    };
    const Case cases[] = {
        {"all fit", {1000, 1000, 1000, 700}, false, false, true},
        {"a body changed on disk", {1000, 1000, 1000, 700}, true, true, false},
        {"a body that does not fit is read from the join", {big, big, big, 700}, false, false, true},
        {"a change to a chunk read from the join", {big, big, big, 700}, true, false, false},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        FedJoin fed(randomParts(k.sizes, 20), k.sizes[0]);
        VDPendingBytes budget(64ull << 20);
        for (std::size_t i = k.sizes.size(); i-- > 0;) {
            if (i == 0 && k.changeChunkOne) {
                const int fd = ::open(ChunkStore::joiningFile(fed.save, "G.dmg").c_str(), O_WRONLY | O_CLOEXEC);
                ASSERT_GE(fd, 0);
                const char other = static_cast<char>(fed.parts[1][0] ^ 0x5a);
                ASSERT_EQ(::pwrite(fd, &other, 1, static_cast<off_t>(k.sizes[0])), 1);
                ::close(fd);
            }
            auto room = budget.acquire(fed.parts[i].size(), [] { return false; });
            ASSERT_TRUE(room);
            fed.write(i, true, std::move(*room));
        }
        std::string digest;
        const auto state = fed.state(&digest);
        EXPECT_EQ(state.changedOnDisk, k.changedOnDisk);
        EXPECT_EQ(budget.held(), 0u) << "bodies fed or dropped give their room back";
        const VDChunkJoinResult result = fed.joinAll();
        EXPECT_EQ(result.success, k.named);
        EXPECT_EQ(std::filesystem::exists(fed.save / "G.dmg"), k.named);
        if (k.named) {
            EXPECT_EQ(state.chunks, k.sizes.size());
            EXPECT_EQ(digest, md5Hex(fed.whole()));
        }
        if (k.changedOnDisk) {
            EXPECT_EQ(result.err, VDChunkJoinerErrorWrite);
        }
    }
}

// A request far past the hash waits for it only while the hash moves: it goes once the hash
// comes near, at once when the hash is stopped for good (a chunk it cannot vouch for) or when
// its download stops, and after the patience when the hash stands still.
TEST(ChunkJoiner, RequestsKeepPaceWithTheHashOnlyWhileItMoves)
{
    FedJoin fed(randomParts(std::vector<std::size_t>(10, 1000), 30), 1000);
    auto &running = fed.running;
    std::atomic<bool> stop{false};
    auto waiter = [&](std::uint64_t number, double patience) {
        return std::thread(
            [=, &stop] { running->waitForFeed(number, 2, patience, [&] { return stop.load(); }); });
    };
    running->waitForFeed(1, 2, 3600, {}); // within reach: no wait
    std::thread near = waiter(4, 3600);
    for (int i = 0; i < 3; ++i)
        fed.write(i);
    near.join();
    std::thread stopped = waiter(9, 3600);
    stop = true;
    stopped.join();
    stop = false;
    waiter(9, 0.05).join(); // the hash stands still at chunk 3
    std::thread stuck = waiter(9, 3600);
    running->chunkWritten(3, fed.parts[4]); // the join does not hold these bytes: the hash stops
    stuck.join();
}

// The join's record says how far it is in place: a join stopped without a manifest goes on
// from there whatever the join's date, and bytes past the record are not trusted.
TEST(ChunkJoiner, TheRecordCarriesAStoppedJoin)
{
    const std::string whole = randomBytes(3300, 12);
    const Platform::Date serverDate{1445412480};
    auto prepare = [&](const std::string &joined, std::optional<JoinRecord> record,
                       std::vector<int> present) {
        auto save = OrvelleTest::makeTemporaryFolder("record");
        const auto folder = save / "G.dmg.dl";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(Platform::AtomicFile::writeFile(folder / "G.dmg.joining", joined));
        if (record)
            JoinRecordWriter(folder / "G.dmg.joined", *record);
        for (int i : present)
            EXPECT_TRUE(Platform::AtomicFile::writeFile(folder / ("G.dmg." + std::to_string(i)),
                                                        whole.substr(i * 1000, 1000)));
        return save;
    };
    auto keptBy = [&](const std::filesystem::path &save, std::optional<Platform::Date> date) {
        VDChunkVerifier verifier(save, "G.dmg", date, 4, 1000, 3300, nullptr, {}, {});
        return verifier.verify().first;
    };
    const auto W = VDChunkStageWritten, O = VDChunkStageWaiting;
    struct Case {
        const char *what;
        std::string joined;
        std::optional<JoinRecord> record;
        std::vector<std::int32_t> kept;
    };
    const Case cases[] = {
        // Killed inside the third chunk's copy: the join is dated now, the record holds.
        {"record of two chunks",
         whole.substr(0, 2500),
         JoinRecord{2000, 3300, 1000, serverDate},
         {W, W, O, O}},
        {"record of another date",
         whole.substr(0, 2000),
         JoinRecord{2000, 3300, 1000, Platform::Date{5}},
         {O, O, O, O}},
        {"record of another size",
         whole.substr(0, 2000),
         JoinRecord{2000, 3400, 1000, serverDate},
         {O, O, O, O}},
        {"record longer than the join",
         whole.substr(0, 1500),
         JoinRecord{3000, 3300, 1000, serverDate},
         {W, O, O, O}},
    };
    for (const auto &c : cases) {
        auto save = prepare(c.joined, c.record, {});
        EXPECT_EQ(keptBy(save, serverDate), c.kept) << c.what;
    }

    // The joiner goes on from the record, not from the join's length.
    auto save = prepare(whole.substr(0, 2000) + std::string(500, '\0'),
                        JoinRecord{2000, 3300, 1000, serverDate}, {2, 3});
    auto plan = planFor(save, 4, 1000, 3300, {}, md5Hex(whole));
    plan.modificationDate = serverDate;
    EXPECT_TRUE(VDChunkJoiner(plan, {}).join().success);
    EXPECT_TRUE(readFile(save / "G.dmg") == whole);

    // Bytes past the record may be half a copy: with the chunk before them gone, the join
    // stops and keeps what it has rather than joining them.
    save = prepare(whole.substr(0, 1000) + std::string(1000, '\0'), JoinRecord{1000, 3300, 1000, serverDate},
                   {2, 3});
    plan.savePath = save;
    VDChunkJoinResult result = VDChunkJoiner(plan, {}).join();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.err, VDChunkJoinerErrorOpen);
    EXPECT_TRUE(std::filesystem::exists(save / "G.dmg.dl" / "G.dmg.2"));
}

// Only the holder of the chunk folder joins; the name goes to the file this join wrote.
TEST(ChunkJoiner, JoinsOnlyUnderTheFolderLock)
{
    const std::string whole = randomBytes(2500, 13);
    auto save = OrvelleTest::makeTemporaryFolder("lock");
    std::filesystem::create_directories(save / "G.dmg.dl");
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Platform::AtomicFile::writeFile(save / "G.dmg.dl" / ("G.dmg." + std::to_string(i)),
                                                    whole.substr(i * 1000, 1000)));
    ChunkFolderLock::Outcome outcome;
    auto held = ChunkFolderLock::take(save, "G.dmg", outcome);
    ASSERT_TRUE(held);
    EXPECT_FALSE(ChunkFolderLock::take(save, "G.dmg", outcome));
    EXPECT_EQ(outcome, ChunkFolderLock::Outcome::Busy);
    VDChunkJoinResult result = VDChunkJoiner(planFor(save, 3, 1000, 2500, md5Hex(whole)), {}).join();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.err, VDChunkJoinerErrorSetup);
    EXPECT_FALSE(std::filesystem::exists(save / "G.dmg"));
    EXPECT_TRUE(std::filesystem::exists(save / "G.dmg.dl" / "G.dmg.0"));

    // The holder's own join runs.
    auto plan = planFor(save, 3, 1000, 2500, md5Hex(whole));
    plan.folderLock = held;
    EXPECT_TRUE(VDChunkJoiner(plan, {}).join().success);
    EXPECT_TRUE(readFile(save / "G.dmg") == whole);
    held.reset();
    EXPECT_TRUE(ChunkFolderLock::take(save, "G.dmg", outcome));
}

// A link planted after the download took its folder is not followed either: every file of the
// chunk folder is opened without following links and refused when it has a second name, so
// neither a chunk nor the join reaches the link's target, and the joined file never becomes
// (a link to) it.
TEST(ChunkJoiner, WritesThroughNoLinkPlantedDuringTheRun)
{
    const std::string whole = randomBytes(2500, 17);
    const std::string precious = "the user's own file\n";
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        auto save = OrvelleTest::makeTemporaryFolder("planted");
        const auto victim = OrvelleTest::makeTemporaryFolder("victim") / "own.txt";
        ASSERT_TRUE(Platform::AtomicFile::writeFile(victim, Platform::Data(precious.begin(), precious.end())));
        ChunkFolderLock::Outcome outcome;
        auto held = ChunkFolderLock::take(save, "G.dmg", outcome);
        ASSERT_TRUE(held);
        if (hard)
            std::filesystem::create_hard_link(victim, ChunkStore::joiningFile(save, "G.dmg"));
        else
            std::filesystem::create_symlink(victim, ChunkStore::joiningFile(save, "G.dmg"));

        InPlaceJoin join({save, "G.dmg", 2500, 1000, 3, std::nullopt});
        EXPECT_FALSE(join.writeChunk(0, whole.substr(0, 1000)));
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(Platform::AtomicFile::writeFile(save / "G.dmg.dl" / ("G.dmg." + std::to_string(i)),
                                                        whole.substr(i * 1000, 1000)));
        auto plan = planFor(save, 3, 1000, 2500, md5Hex(whole));
        plan.folderLock = held;
        EXPECT_FALSE(VDChunkJoiner(plan, {}).join().success);
        EXPECT_TRUE(readFile(victim) == precious);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(save / "G.dmg")));
    }
}
