// Downloads that fail, and servers that answer oddly: what is kept for the next try, what is
// never touched, and how soon a hopeless download ends.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/DownloadURL.hpp"
#include "Client/Downloads/OtherVersions.hpp"
#include "Client/Downloads/VDChunkVerifier.hpp"
#include "Client/Downloads/VDMD5Data.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"
#include "tests/Foundation/RecordingLog.hpp"

#include <atomic>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Downloads;
using namespace DownloadTest;
using OrvelleStandin::DownloadFault;
using OrvelleStandin::StandinRequest;

namespace {

constexpr std::size_t chunkSize = 256 << 10;
const std::string gameBytes = randomBytes(10 * chunkSize + 4321, 21);

bool isChunkGet(const StandinRequest &r)
{
    return r.method == "GET" && r.header("Range") && r.path.find(".md5") == std::string::npos;
}

std::set<std::size_t> askedChunks(const std::vector<StandinRequest> &requests)
{
    std::set<std::size_t> out;
    for (const auto &r : requests)
        if (isChunkGet(r))
            out.insert(std::stoull(r.header("Range")->substr(6)) / chunkSize);
    return out;
}

VDMD5Data::Digest digestOf(const std::string &bytes)
{
    Encryption::Digest d;
    Encryption::calculateDigest(Encryption::bytesOf(bytes), d);
    VDMD5Data::Digest out;
    std::copy(d.begin(), d.end(), out.begin());
    return out;
}

// Every '/' escaped, so the whole path arrives as one last path component.
std::string escapedSlashes(const std::string &path)
{
    std::string out;
    for (char c : path)
        out += c == '/' ? std::string("%2F") : std::string(1, c);
    return out;
}

std::string manifestBytes(const std::string &bytes, std::uint64_t size, std::uint64_t chunk,
                          std::optional<VDMD5Data::Digest> whole = std::nullopt)
{
    std::vector<VDMD5Data::Digest> chunks;
    for (std::uint64_t at = 0; at < bytes.size(); at += chunk)
        chunks.push_back(digestOf(bytes.substr(at, chunk)));
    auto data = VDMD5Data::makeData("x", size, whole.value_or(digestOf(bytes)), chunk, chunks);
    return std::string(data.begin(), data.end());
}

std::string asText(const Platform::Data &bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

class DownloadFailureTest : public DownloadFixture {};

TEST_F(DownloadFailureTest, AnOutageKeepsTheVerifiedChunksForTheNextTry)
{
    downloads.addFile("Outage.dmg", gameBytes, {.manifestChunkSize = chunkSize});
    // The server goes down after four chunks and stays down for this run.
    auto served = std::make_shared<std::atomic<int>>(0);
    downloads.setFaultHook([served](const StandinRequest &r) {
        return isChunkGet(r) && served->fetch_add(1) >= 4 ? DownloadFault::ServerError : DownloadFault::None;
    });
    ASSERT_TRUE(run("Outage.dmg"));
    ASSERT_TRUE(recorder->failed);
    const std::set<int> kept = chunksKeptOnDisk(savePath, "Outage.dmg", gameBytes, chunkSize);
    ASSERT_FALSE(kept.empty());

    // Back up: the next try asks only for what is missing.
    downloads.setFaultHook({});
    store.clearRequestLog();
    ASSERT_TRUE(run("Outage.dmg"));
    ASSERT_TRUE(recorder->result.success);
    EXPECT_TRUE(readFile(savePath / "Outage.dmg") == gameBytes);
    const auto asked = askedChunks(gets("Outage.dmg"));
    for (std::size_t chunk : kept)
        EXPECT_FALSE(asked.count(chunk)) << "chunk " << chunk << " fetched again";
    EXPECT_EQ(asked.size() + kept.size(), 11u);
}

TEST_F(DownloadFailureTest, AFailureTouchesNothingItDidNotWrite)
{
    // A finished file of the same name, and files beside the save folder and elsewhere that
    // hostile names point at.
    const auto outside = OrvelleTest::makeTemporaryFolder("outside");
    std::filesystem::create_directories(savePath.parent_path() / "victim.dmg.dl");
    ASSERT_TRUE(Platform::AtomicFile::writeFile(savePath.parent_path() / "victim.dmg", std::string("v")));
    ASSERT_TRUE(Platform::AtomicFile::writeFile(outside / "target.dmg", std::string("t")));
    ASSERT_TRUE(Platform::AtomicFile::writeFile(savePath / "Done.dmg", std::string("finished")));
    downloads.addFile("Done.dmg", gameBytes, {.manifestChunkSize = chunkSize});

    struct Case {
        std::string url;
        DownloadFault fault;
        std::int64_t code;
    };
    const Case cases[] = {
        {store.url("/dl/%2e%2e%2fvictim.dmg"), DownloadFault::None, VDDownloadErrorFileMissing},
        {store.url("/dl/..%2Fvictim.dmg"), DownloadFault::None, VDDownloadErrorFileMissing},
        {store.url("/dl/" + escapedSlashes((outside / "target.dmg").string())), DownloadFault::None,
         VDDownloadErrorFileMissing},
        {downloads.url("Done.dmg"), DownloadFault::NotFound, VDDownloadErrorFileMissing},
        {downloads.url("Done.dmg"), DownloadFault::Corrupt, VDDownloadErrorChecksum},
    };
    for (const auto &c : cases) {
        downloads.setFaultHook([fault = c.fault](const StandinRequest &r) {
            return fault == DownloadFault::Corrupt && !isChunkGet(r) ? DownloadFault::None : fault;
        });
        ASSERT_TRUE(runURL(c.url)) << c.url;
        ASSERT_TRUE(recorder->failed) << c.url;
        EXPECT_EQ(recorder->error.code, c.code) << c.url;
        EXPECT_EQ(readFile(savePath.parent_path() / "victim.dmg"), "v") << c.url;
        EXPECT_TRUE(std::filesystem::is_directory(savePath.parent_path() / "victim.dmg.dl")) << c.url;
        EXPECT_EQ(readFile(outside / "target.dmg"), "t") << c.url;
        EXPECT_EQ(readFile(savePath / "Done.dmg"), "finished") << c.url;
    }
    // The store refuses such names whoever asks.
    for (const std::string &name : {std::string("../victim.dmg"), std::string("/etc/passwd"),
                                    std::string(".hidden"), std::string(), std::string("a\0b", 3)})
        EXPECT_TRUE(ChunkStore::chunkFolder(savePath, name).empty()) << name;
    EXPECT_FALSE(ChunkStore::removeChunkFolder(savePath.parent_path() / "x", "../victim.dmg"));
}

TEST_F(DownloadFailureTest, EveryChecksumGivenMustHoldInAnyLetterCase)
{
    downloads.addFile("Sum.dmg", gameBytes, {.manifestChunkSize = chunkSize});
    std::string upper = md5Hex(gameBytes);
    for (auto &ch : upper)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const std::pair<std::string, bool> cases[] = {
        {md5Hex(gameBytes), true},
        {upper, true},
        {md5Hex("another file"), false},
    };
    for (const auto &[altMD5, success] : cases) {
        std::filesystem::remove(savePath / "Sum.dmg");
        ASSERT_TRUE(run("Sum.dmg", altMD5)) << altMD5;
        ASSERT_TRUE(recorder->ended) << altMD5;
        EXPECT_EQ(recorder->result.success, success) << altMD5;
        EXPECT_EQ(std::filesystem::exists(savePath / "Sum.dmg"), success) << altMD5;
    }
}

TEST_F(DownloadFailureTest, HopelessDownloadsEndBeforeTheirRequests)
{
    // A name too long for the chunk files: refused before any request.
    const std::string longName = std::string(240, 'L') + ".dmg";
    downloads.addFile(longName, gameBytes, {});
    ASSERT_TRUE(run(longName));
    ASSERT_TRUE(recorder->failed);
    EXPECT_EQ(recorder->error.code, VDDownloadErrorWrite);
    EXPECT_TRUE(store.requestLog().empty());

    // A 404 of the manifest is final: one HEAD, then the chunks.
    downloads.addFile("NoManifest.dmg", gameBytes, {});
    ASSERT_TRUE(run("NoManifest.dmg", md5Hex(gameBytes)));
    EXPECT_TRUE(recorder->result.success);
    EXPECT_EQ(requestCount(downloads.path("NoManifest.dmg.md5")), 1u);

    // "name/" is the same file; its manifest is "name.md5", not "name.md5/" or "name/.md5".
    downloads.addFile("Slash.dmg", gameBytes, {.manifestChunkSize = chunkSize});
    ASSERT_TRUE(runURL(downloads.url("Slash.dmg") + "/"));
    ASSERT_TRUE(recorder->ended);
    EXPECT_TRUE(recorder->result.success);
    EXPECT_TRUE(file->hasMD5Data());
    EXPECT_EQ(requestCount(downloads.path("Slash.dmg.md5")), 2u);
    EXPECT_EQ(requestCount(downloads.path("Slash.dmg.md5/")), 0u);
    EXPECT_EQ(requestCount(downloads.path("Slash.dmg/.md5")), 0u);
    EXPECT_EQ(DownloadURL("http://h/a/Slash.dmg//?q=1").appendingPathExtension("md5"),
              "http://h/a/Slash.dmg.md5?q=1");
}

TEST_F(DownloadFailureTest, AManifestThatCannotBeRightIsIgnoredOnce)
{
    const std::string small = gameBytes.substr(0, 300'000);
    VDMD5Data::Digest wrong{};
    wrong[0] = 1;
    struct Case {
        const char *name;
        std::string manifest;
        std::string altMD5;
        bool success;
        bool manifestUsed;
    };
    const Case cases[] = {
        {"NoChunks.dmg", manifestBytes({}, gameBytes.size(), chunkSize), md5Hex(gameBytes), true, false},
        {"Tiny.dmg", manifestBytes(gameBytes, gameBytes.size(), 1024), md5Hex(gameBytes), true, false},
        // Right chunks, wrong whole-file digest: known only once every chunk is in.
        {"Contradicted.dmg", manifestBytes(gameBytes, gameBytes.size(), chunkSize, wrong), md5Hex(gameBytes),
         true, true},
        {"ContradictedAlone.dmg", manifestBytes(gameBytes, gameBytes.size(), chunkSize, wrong), "", false,
         true},
        {"OneChunk.dmg", manifestBytes(small, small.size(), 1 << 20, wrong), md5Hex(small), true, false},
        // A million chunks in a megabyte: refused for its count, off the main thread.
        {"Million.dmg", asText(repeatingManifest(1'000'000, VDMD5Data::minimumChunkSize)), md5Hex(gameBytes),
         true, false},
    };
    for (const auto &c : cases) {
        const std::string &bytes = std::string(c.name) == "OneChunk.dmg" ? small : gameBytes;
        downloads.addFile(c.name, bytes, {.manifestChunkSize = chunkSize});
        downloads.setManifestBytes(c.name, c.manifest);
        ASSERT_TRUE(run(c.name, c.altMD5)) << c.name;
        ASSERT_TRUE(recorder->ended) << c.name << " " << recorder->error.localizedDescription();
        EXPECT_EQ(recorder->result.success, c.success) << c.name;
        EXPECT_EQ(file->hasMD5Data(), c.manifestUsed) << c.name;
        // The manifest is asked for once (HEAD and GET), the file's bytes once.
        EXPECT_EQ(requestCount(downloads.path(std::string(c.name) + ".md5")), 2u) << c.name;
        std::uint64_t fetched = 0;
        for (const auto &r : gets(c.name)) {
            auto range = *r.header("Range");
            auto dash = range.find('-');
            std::uint64_t first = std::stoull(range.substr(6, dash - 6));
            fetched += std::min<std::uint64_t>(std::stoull(range.substr(dash + 1)) + 1, bytes.size()) - first;
        }
        EXPECT_EQ(fetched, bytes.size()) << c.name;
    }
}

// The sweep of other versions of a file spares the folders of downloads still held.
TEST_F(DownloadFailureTest, OtherVersionsGoButHeldDownloadsStay)
{
    for (const char *folder : {"Foo 1.2.dmg.dl", "Foo 1.2 DLC.dmg.dl", "Foo 1.1.dmg.dl", "Bar.dmg.dl"})
        std::filesystem::create_directories(savePath / folder);
    const std::vector<std::string> held{(savePath / "Foo 1.2 DLC.dmg.dl").string(),
                                        (savePath / "Foo 1.2.dmg.dl").string()};
    VDChunkVerifier verifier(savePath, "Foo 1.2.dmg", std::nullopt, 1, 1000, 1000, nullptr, held, {});
    verifier.verify();
    EXPECT_TRUE(std::filesystem::exists(savePath / "Foo 1.2.dmg.dl"));
    EXPECT_TRUE(std::filesystem::exists(savePath / "Foo 1.2 DLC.dmg.dl"));
    EXPECT_FALSE(std::filesystem::exists(savePath / "Foo 1.1.dmg.dl"));
    EXPECT_TRUE(std::filesystem::exists(savePath / "Bar.dmg.dl"));
}

// Only what is provably another version of the same file goes, and never a folder whose
// chunks were written lately: a killed download of a file with a longer name keeps its work.
TEST_F(DownloadFailureTest, TheSweepTakesOnlyIdleOtherVersions)
{
    auto fill = [&](const std::string &name, int chunks) {
        const auto folder = savePath / (name + ".dl");
        std::filesystem::create_directories(folder);
        for (int i = 0; i < chunks; ++i)
            ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / (name + "." + std::to_string(i)),
                                                        gameBytes.substr(i * chunkSize, chunkSize)));
    };
    fill("Game.Extra.zip", 8);
    fill("Game 1.1.zip", 2);
    std::filesystem::create_directories(savePath / "Game 1.0.zip.dl");
    VDChunkVerifier(savePath, "Game.zip", std::nullopt, 1, 1000, 1000, nullptr, {}, {}).verify();
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(std::filesystem::exists(savePath / "Game.Extra.zip.dl" /
                                            ("Game.Extra.zip." + std::to_string(i))));
    // An idle older version goes; one with chunks written today stays until they are old.
    EXPECT_FALSE(std::filesystem::exists(savePath / "Game 1.0.zip.dl"));
    EXPECT_TRUE(std::filesystem::exists(savePath / "Game 1.1.zip.dl"));
    VDChunkVerifier later(savePath, "Game 1.2.zip", std::nullopt, 1, 1000, 1000, nullptr, {}, {});
    later.setClock([] { return Platform::Date::now().secondsSince1970 + 15 * 24 * 3600.0; });
    later.verify();
    EXPECT_FALSE(std::filesystem::exists(savePath / "Game 1.1.zip.dl"));
    EXPECT_TRUE(std::filesystem::exists(savePath / "Game.Extra.zip.dl"));

    struct Case {
        const char *folder, *file;
        bool other;
    };
    const Case cases[] = {
        {"Game 1.1.dmg.dl", "Game 1.2.dmg", true},
        {"Game_v2.0b3.dmg.dl", "Game_v2.1.dmg", true},
        {"Resume.0.9.dmg.dl", "Resume.dmg", true},
        {"Game 1.1.zip.dl", "Game 1.2.dmg", false},
        {"Game.Extra.zip.dl", "Game.zip", false},
        {"Game 1.2 DLC.dmg.dl", "Game 1.3.dmg", false},
        {"Game 1.2.dmg.dl", "Game 1.2 DLC.dmg", false},
        {"Gamer 1.1.dmg.dl", "Game 1.2.dmg", false},
        {"Other.dmg.dl", "Game 1.2.dmg", false},
        {"Game 1.2.dmg.dl", "Game 1.2.dmg", false},
        {"Game 1.1.dmg", "Game 1.2.dmg", false},
        {"Game-2-Worlds-1.0.dmg.dl", "Game-3-Tales-1.0.dmg", false},
        // A bare number names another game; a marked, dotted or tagged one a version.
        {"Game 2.zip.dl", "Game.zip", false},
        {"Game 2.zip.dl", "Game 1.2.zip", false},
        {"Game 2 1.0.zip.dl", "Game 2 1.1.zip", true},
        {"Game v2.zip.dl", "Game.zip", true},
        {"Game 10rc1.zip.dl", "Game.zip", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(OtherVersions::isOtherVersionFolder(c.folder, c.file), c.other)
            << c.folder << " / " << c.file;
}

// A download under way in another process holds its folder's lock, and may have nothing in it
// yet but the lock, the manifest and the record: the sweep never takes a folder whose lock is
// held, however old it looks. Once let go and old, it goes.
TEST_F(DownloadFailureTest, TheSweepLeavesAFolderWhoseLockIsHeld)
{
    const auto folder = savePath / "Game 1.0.zip.dl";
    std::filesystem::create_directories(folder);
    for (const char *leaf : {"Game 1.0.zip.lock", "Game 1.0.zip.md5", "Game 1.0.zip.joined"})
        ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / leaf, Platform::Data{'x'}));
    // Held as a download holds it: flock from another process.
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const std::string lockPath = (folder / "Game 1.0.zip.lock").string();
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
        char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        if (::write(ready[1], &byte, 1) != 1 || ::read(release[0], &byte, 1) < 0)
            ::_exit(1);
        ::_exit(0);
    }
    char held = 0;
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');
    auto sweep = [&] {
        VDChunkVerifier verifier(savePath, "Game 1.2.zip", std::nullopt, 1, 1000, 1000, nullptr, {}, {});
        verifier.setClock([] { return Platform::Date::now().secondsSince1970 + 15 * 24 * 3600.0; });
        verifier.verify();
    };
    sweep();
    EXPECT_TRUE(std::filesystem::exists(folder / "Game 1.0.zip.lock"));
    EXPECT_TRUE(std::filesystem::exists(folder / "Game 1.0.zip.md5"));
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(holder, &status, 0), holder);
    for (int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
    sweep();
    EXPECT_FALSE(std::filesystem::exists(folder));
}

// A link planted in the download folder is never written through: neither a chunk folder
// that is a link, nor a link in place of one of its files, symbolic or hard (a second name of
// the user's file). The download says which it is.
TEST_F(DownloadFailureTest, LinksInTheChunkFolderAreNeverFollowed)
{
    const auto victims = OrvelleTest::makeTemporaryFolder("victims");
    const std::string precious = "the user's own file\n";
    enum Kind { SymbolicFile, SymbolicFolder, Hard };
    struct Case {
        const char *name;
        const char *link; // in the save folder
        Kind kind;
    };
    const Case cases[] = {
        {"Joining.dmg", "Joining.dmg.dl/Joining.dmg.joining", SymbolicFile},
        {"Partial.dmg", "Partial.dmg.dl/Partial.dmg.md5.partial", SymbolicFile},
        {"Folder.dmg", "Folder.dmg.dl", SymbolicFolder},
        {"Hard.dmg", "Hard.dmg.dl/Hard.dmg.joining", Hard},
        {"HardRecord.dmg", "HardRecord.dmg.dl/HardRecord.dmg.joined.partial", Hard},
    };
    for (const auto &c : cases) {
        downloads.addFile(c.name, gameBytes, {.manifestChunkSize = chunkSize});
        const auto target = victims / c.name;
        if (c.kind == SymbolicFolder) {
            std::filesystem::create_directories(target);
        } else {
            ASSERT_TRUE(
                Platform::AtomicFile::writeFile(target, Platform::Data(precious.begin(), precious.end())));
            std::filesystem::create_directories(savePath / (std::string(c.name) + ".dl"));
        }
        if (c.kind == Hard)
            std::filesystem::create_hard_link(target, savePath / c.link);
        else
            std::filesystem::create_symlink(target, savePath / c.link);
        ASSERT_TRUE(run(c.name, md5Hex(gameBytes))) << c.name;
        EXPECT_TRUE(recorder->failed) << c.name;
        EXPECT_EQ(recorder->error.code, VDDownloadErrorLinked) << c.name;
        EXPECT_NE(recorder->error.localizedDescription().find(c.link), std::string::npos)
            << c.name << ": " << recorder->error.localizedDescription();
        if (c.kind == SymbolicFolder) {
            EXPECT_TRUE(std::filesystem::is_empty(target)) << c.name;
        } else
            EXPECT_TRUE(readFile(target) == precious) << c.name;
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(savePath / c.name))) << c.name;
    }
}

// Another local writer changes a byte of the join in progress after its chunk was written and
// before the whole-file digest came to it (the first chunk is held back): the digest is of the
// bytes that would get the name, so the change is caught. With a manifest the changed chunk is
// fetched again; with only a checksum the download fails. Never "done" with a wrong file.
TEST_F(DownloadFailureTest, AJoinChangedOnDiskIsNeverNamedDone)
{
    struct Case {
        const char *name;
        bool manifest;
    };
    for (const Case c : {Case{"Changed.dmg", true}, Case{"ChangedSum.dmg", false}}) {
        OrvelleStandin::StandinDownloads::Options options;
        if (c.manifest)
            options.manifestChunkSize = chunkSize;
        downloads.addFile(c.name, gameBytes, options);
        const std::uint64_t planChunk = c.manifest ? chunkSize : VDDownloadFile::defaultChunkSize;
        // The first chunk is answered only once the byte was changed.
        auto changed = std::make_shared<std::atomic<bool>>(false);
        downloads.setFaultHook([changed](const StandinRequest &r) {
            if (isChunkGet(r) && std::stoull(r.header("Range")->substr(6)) == 0)
                while (!changed->load())
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return DownloadFault::None;
        });
        struct Release {
            std::shared_ptr<std::atomic<bool>> flag;
            ~Release() { flag->store(true); }
        } release{changed};

        recorder = std::make_shared<Recorder>();
        file = VDDownloadFile::create(downloads.url(c.name), savePath.string(), md5Hex(gameBytes), "[test]",
                                      recorder, environment);
        file->tryToConnectToFile();
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] {
            return chunkOnDisk(savePath, c.name, 1) || recorder->done();
        })) << c.name;
        {
            const int fd = ::open(ChunkStore::joiningFile(savePath, c.name).c_str(), O_WRONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0) << c.name;
            const char other = static_cast<char>(gameBytes[planChunk] ^ 0x5a);
            ASSERT_EQ(::pwrite(fd, &other, 1, static_cast<off_t>(planChunk)), 1);
            ::close(fd);
        }
        changed->store(true);
        ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder->done(); })) << c.name;
        const bool named = std::filesystem::exists(savePath / c.name);
        if (named) {
            EXPECT_TRUE(readFile(savePath / c.name) == gameBytes) << c.name;
        }
        EXPECT_EQ(recorder->ended && recorder->result.success, c.manifest) << c.name;
        EXPECT_EQ(named, c.manifest) << c.name;
        downloads.setFaultHook({});
    }
}

// Without a manifest the chunks are planned on the HEAD's length. A server whose HEAD says
// more (or less) than its answers hold ends the download at its first answer, with both
// sizes, instead of failing at the join of every try, and leaves nothing of it behind; a last
// chunk cut on the way is asked for again, as any other.
TEST_F(DownloadFailureTest, AWrongAnnouncedLengthEndsTheDownloadOnceAndSaysSo)
{
    const struct {
        const char *name;
        std::int64_t headLengthError;
        std::string rangeTotal, announced, sent;
    } cases[] = {
        {"Long.dmg", 1000, "", std::to_string(gameBytes.size() + 1000), std::to_string(gameBytes.size())},
        {"Short.dmg", -1000, "", std::to_string(gameBytes.size() - 1000), std::to_string(gameBytes.size())},
        // A whole length past every integer type is a length, and not the one announced.
        {"Endless.dmg", 0, "18446744073709551616", std::to_string(gameBytes.size()),
         "more than 9223372036854775807"},
    };
    for (const auto &c : cases) {
        OrvelleStandin::StandinDownloads::Options options;
        options.headLengthError = c.headLengthError;
        options.rangeTotalText = c.rangeTotal;
        downloads.addFile(c.name, gameBytes, options);
        ASSERT_TRUE(run(c.name, md5Hex(gameBytes))) << c.name;
        EXPECT_TRUE(recorder->failed) << c.name;
        EXPECT_EQ(recorder->error.code, VDDownloadErrorSizeMismatch) << c.name;
        const std::string said = recorder->error.localizedDescription();
        EXPECT_NE(said.find("announced " + c.announced + " bytes"), std::string::npos) << said;
        EXPECT_NE(said.find("file of " + c.sent + " bytes"), std::string::npos) << said;
        std::set<std::string> ranges;
        for (const auto &r : gets(c.name))
            EXPECT_TRUE(ranges.insert(*r.header("Range")).second) << c.name << " " << *r.header("Range");
        EXPECT_FALSE(std::filesystem::exists(savePath / c.name)) << c.name;
        EXPECT_FALSE(std::filesystem::exists(ChunkStore::chunkFolder(savePath, c.name))) << c.name;
    }

    downloads.addFile("CutLast.dmg", gameBytes, {});
    const std::string last = "bytes=" + std::to_string(2 * VDDownloadFile::defaultChunkSize) + "-";
    auto cut = std::make_shared<std::atomic<int>>(0);
    downloads.setFaultHook([cut, last](const StandinRequest &r) {
        return r.header("Range").value_or("").starts_with(last) && cut->fetch_add(1) == 0
                   ? DownloadFault::Short
                   : DownloadFault::None;
    });
    ASSERT_TRUE(run("CutLast.dmg", md5Hex(gameBytes)));
    EXPECT_TRUE(recorder->ended && recorder->result.success) << recorder->error.localizedDescription();
    EXPECT_TRUE(readFile(savePath / "CutLast.dmg") == gameBytes);
    EXPECT_EQ(cut->load(), 2);
}

// Any server may announce any size. Without a manifest one past what a plan can hold ends the
// download before anything is planned or asked for, says both sizes and leaves nothing behind;
// so does one past every integer type, with a manifest or without, never taken for an unknown
// size and said to be more than any download takes. One at the cap is planned, its requests
// queued a few at a time (then its first answer shows the size false).
TEST_F(DownloadFailureTest, AnAnnouncedSizePastThePlansCapEndsBeforeAnyPlan)
{
    const std::uint64_t cap = VDDownloadFile::maximumChunkCount * VDDownloadFile::defaultChunkSize;
    const std::string beyond = "more than 9223372036854775807";
    const std::string planLimit =
        "more than a download without a chunk list can take (" + std::to_string(cap) + " bytes)";
    const std::string anyLimit = "more than any download can take";
    const struct {
        std::string announced, said;
        bool manifest;
        std::string limit;
    } cases[] = {
        {std::to_string(std::uint64_t{1} << 50), std::to_string(std::uint64_t{1} << 50), false, planLimit},
        {std::to_string(cap + 1), std::to_string(cap + 1), false, planLimit},
        {"9223372036854775808", beyond, false, anyLimit},
        {"9223372036854775808", beyond, true, anyLimit},
        {"18446744073709551616", beyond, false, anyLimit},
        {std::string(40, '9'), beyond, true, anyLimit},
    };
    for (const auto &c : cases) {
        const std::string name = "Huge" + c.announced.substr(0, 24) + (c.manifest ? "Listed" : "") + ".dmg";
        OrvelleStandin::StandinDownloads::Options options;
        options.headLengthText = c.announced;
        if (c.manifest)
            options.manifestChunkSize = chunkSize;
        downloads.addFile(name, gameBytes, options);
        ASSERT_TRUE(run(name, md5Hex(gameBytes))) << name;
        EXPECT_TRUE(recorder->failed) << name;
        EXPECT_EQ(recorder->error.code, VDDownloadErrorTooLarge) << name;
        const std::string said = recorder->error.localizedDescription();
        EXPECT_NE(said.find("announces " + c.said + " bytes"), std::string::npos) << said;
        EXPECT_NE(said.find(c.limit), std::string::npos) << said;
        EXPECT_TRUE(file->chunks().empty()) << name;
        EXPECT_TRUE(gets(name).empty()) << name;
        EXPECT_FALSE(std::filesystem::exists(ChunkStore::chunkFolder(savePath, name))) << name;
    }

    OrvelleStandin::StandinDownloads::Options atCap;
    atCap.headLengthError = static_cast<std::int64_t>(cap - gameBytes.size());
    downloads.addFile("AtCap.dmg", gameBytes, atCap);
    recorder = std::make_shared<Recorder>();
    file = VDDownloadFile::create(downloads.url("AtCap.dmg"), savePath.string(), md5Hex(gameBytes), "[test]",
                                  recorder, environment);
    file->tryToConnectToFile();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder->begins > 0 || recorder->done(); }, 60));
    EXPECT_EQ(file->chunks().size(), VDDownloadFile::maximumChunkCount);
    EXPECT_LE(file->requestsInQueue(), VDDownloadFile::maximumQueuedRequests);
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder->done(); }, 60));
    EXPECT_EQ(recorder->error.code, VDDownloadErrorSizeMismatch);
}

// Each log line of a download ends with its trace, the game's title: outside text, escaped, so
// that the line stays one line.
TEST_F(DownloadFailureTest, ItsLogLinesCarryTheTitleEscaped)
{
    FoundationIITest::LogCapture capture;
    recorder = std::make_shared<Recorder>();
    file =
        VDDownloadFile::create(downloads.url("Missing.dmg"), savePath.string(), {},
                               "[Game\n\U0001F494\u2AF6 forged\r\x1b[2J\xff\xc2\x85]", recorder, environment);
    file->tryToConnectToFile();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder->done(); }, 20));
    EXPECT_EQ(recorder->error.code, VDDownloadErrorFileMissing);
    EXPECT_TRUE(capture.log->has(VDLogLevelError, "DLFile: tryToConnectToFile failure->failure "
                                                  "[Game\\n\U0001F494\u2AF6 forged\\r\\x1b[2J\\xff\\u0085]"));
}
