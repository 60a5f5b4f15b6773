/*
 * Runs whole downloads from a test server into a save folder and judges them by what the recorder
 * was told, which byte ranges the server was asked for and what is left on disk. A test first
 * publishes a file, then sets faults or places chunks from a supposed earlier run, and only then
 * starts the download. Most go through `run`; the pause, kill and same-name tests build the
 * download themselves and turn the main loop, because they must step in while it is running. The
 * concurrency limit and the request serializer are checked without any transfer.
 */
#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"

#include <atomic>

using namespace Downloads;
using namespace DownloadTest;
using OrvelleStandin::DownloadFault;

namespace {

// In chunks of 1 MiB (1,048,576 bytes) this gives two full chunks and a short last one of 402,848
// bytes. The ranges and request counts below rest on that split.
const std::string content = randomBytes(2'500'000);

// Chunks are requested side by side, so their order of arrival means nothing and the list is
// sorted. A request without a range is listed as "none", so it breaks a comparison instead of
// going unnoticed.
std::vector<std::string> rangesOf(const std::vector<OrvelleStandin::StandinRequest> &requests)
{
    std::vector<std::string> out;
    for (const auto &r : requests)
        out.push_back(r.header("Range").value_or("none"));
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

class DownloadFileTest : public DownloadFixture {};

// The first file gets no checksum, so its manifest alone has to verify it. The second has no
// manifest and is verified by the checksum handed to `run`.
TEST_F(DownloadFileTest, DownloadsChecksAndJoinsWithAndWithoutManifest)
{
    downloads.addFile("WithManifest.dmg", content, {.manifestChunkSize = MiB});
    ASSERT_TRUE(run("WithManifest.dmg"));
    ASSERT_TRUE(recorder->ended) << recorder->error.localizedDescription();
    EXPECT_TRUE(recorder->result.success)
        << recorder->result.err << " " << recorder->result.resultingHash << " " << recorder->result.md5 << " "
        << recorder->result.joinedFileSize;
    EXPECT_TRUE(readFile(savePath / "WithManifest.dmg") == content);
    EXPECT_FALSE(std::filesystem::exists(savePath / "WithManifest.dmg.dl"));
    // One request for each of the three chunks, none repeated.
    EXPECT_EQ(gets("WithManifest.dmg").size(), 3u);
    EXPECT_EQ(recorder->expected, 1);

    // Without a manifest: one manifest HEAD (a 404 is final), 1 MiB chunks, the last one
    // asking past the end.
    downloads.addFile("Plain.dmg", content, {});
    ASSERT_TRUE(run("Plain.dmg", md5Hex(content)));
    ASSERT_TRUE(recorder->ended);
    EXPECT_TRUE(recorder->result.success);
    EXPECT_TRUE(readFile(savePath / "Plain.dmg") == content);
    EXPECT_EQ(requestCount(downloads.path("Plain.dmg.md5")), 1u);
    // The third range is a full chunk long and ends at 3,145,727, although the last byte is
    // 2,499,999.
    EXPECT_EQ(
        rangesOf(gets("Plain.dmg")),
        (std::vector<std::string>{"bytes=0-1048575", "bytes=1048576-2097151", "bytes=2097152-3145727"}));
}

TEST_F(DownloadFileTest, GzipEncodedXmlTakesItsAnnouncedLength)
{
    OrvelleStandin::StandinDownloads::Options gzip;
    gzip.gzipEncoding = true;
    downloads.addFile("Catalog.xml", content.substr(0, 812), gzip);
    ASSERT_TRUE(run("Catalog.xml", md5Hex(content.substr(0, 812))));
    EXPECT_TRUE(recorder->result.success);
    // With gzip encoding on, the expected size must still be the 812 bytes of the file itself.
    EXPECT_EQ(file->bytesExpected(), 812);
}

TEST_F(DownloadFileTest, NoManifestAndNoChecksumIsNotVerified)
{
    downloads.addFile("Unchecked.dmg", content, {});
    ASSERT_TRUE(run("Unchecked.dmg"));
    // The download ends rather than fails: a file that nothing can vouch for is reported as an
    // unsuccessful result and is not left under its final name.
    ASSERT_TRUE(recorder->ended);
    EXPECT_FALSE(recorder->result.success);
    EXPECT_FALSE(std::filesystem::exists(savePath / "Unchecked.dmg"));
}

TEST_F(DownloadFileTest, ResumeKeepsExactlyTheVerifiedChunks)
{
    downloads.addFile("Resume.dmg", content, {.manifestChunkSize = MiB});
    const auto folder = ChunkStore::chunkFolder(savePath, "Resume.dmg");
    std::filesystem::create_directories(folder);
    // Chunk 0 is right, chunk 1 is damaged and chunk 2 is absent, so exactly the last two have to
    // be fetched.
    ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / "Resume.dmg.0", content.substr(0, MiB)));
    std::string corrupt = content.substr(MiB, MiB);
    // One flipped bit leaves the size as it was, so only the chunk's hash can give it away.
    corrupt[5] ^= 1;
    ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / "Resume.dmg.1", corrupt));
    // An older version's folder goes, another file's stays.
    std::filesystem::create_directories(savePath / "Resume 0.9.dmg.dl");
    std::filesystem::create_directories(savePath / "Resume.0.9.dmg.dl");
    std::filesystem::create_directories(savePath / "Other.dmg.dl");

    ASSERT_TRUE(run("Resume.dmg"));
    ASSERT_TRUE(recorder->result.success);
    EXPECT_TRUE(readFile(savePath / "Resume.dmg") == content);
    // With a manifest the last range stops at the file's real end, 2,499,999.
    EXPECT_EQ(rangesOf(gets("Resume.dmg")),
              (std::vector<std::string>{"bytes=1048576-2097151", "bytes=2097152-2499999"}));
    EXPECT_FALSE(std::filesystem::exists(savePath / "Resume.0.9.dmg.dl"));
    EXPECT_TRUE(std::filesystem::exists(savePath / "Other.dmg.dl"));
}

// Chunks flagged in place by an earlier run count only for what they hold: with a manifest a
// flagged chunk whose bytes changed on disk is fetched again; without one it is taken on the
// record's date, and the whole-file hash, fed partly while this run's chunks were written,
// refuses the file.
TEST_F(DownloadFileTest, ChunksInPlaceAreKeptOnlyForTheBytesTheyHold)
{
    // The bare case relies on this date agreeing with the server's, since it has no chunk hashes
    // to go by.
    const Platform::Date serverDate{1445412480};
    std::string altered = content;
    // The flipped bit lies in chunk 1, at byte 1,048,581; chunk 0 stays right.
    altered[MiB + 5] ^= 1;
    struct Case {
        const char *name;
        bool manifest;
        bool success;
        std::vector<std::string> fetched;
    };
    // With the manifest, chunk 0 is kept and chunks 1 and 2 are fetched, so the file comes out
    // right. Without it both flagged chunks are believed, only chunk 2 is fetched, and the altered
    // byte makes the whole-file checksum fail.
    const Case cases[] = {
        {"Placed.dmg", true, true, {"bytes=1048576-2097151", "bytes=2097152-2499999"}},
        {"PlacedBare.dmg", false, false, {"bytes=2097152-3145727"}},
    };
    for (const auto &c : cases) {
        if (c.manifest)
            downloads.addFile(c.name, content, {.manifestChunkSize = MiB});
        else
            downloads.addFile(c.name, content, {});
        const auto folder = ChunkStore::chunkFolder(savePath, c.name);
        std::filesystem::create_directories(folder);
        // The first two chunks already lie at their final offsets in the joining file, not in
        // chunk files of their own.
        ASSERT_TRUE(Platform::AtomicFile::writeFile(ChunkStore::joiningFile(savePath, c.name),
                                                    altered.substr(0, 2 * MiB)));
        // Flags chunks 0 and 1 as written and chunk 2 as still to come. The writer is a temporary
        // and is gone at the end of this statement, before the run looks at the record.
        JoinRecordWriter(ChunkStore::joinRecordFile(savePath, c.name),
                         {0, content.size(), MiB, serverDate, std::vector<bool>{true, true, false}});

        ASSERT_TRUE(run(c.name, md5Hex(content))) << c.name;
        ASSERT_TRUE(recorder->ended) << c.name;
        EXPECT_EQ(recorder->result.success, c.success) << c.name;
        EXPECT_EQ(rangesOf(gets(c.name)), c.fetched) << c.name;
        EXPECT_EQ(readFile(savePath / c.name) == content, c.success) << c.name;
        // Differing bytes alone would also fit a wrong file left under the final name; a refused
        // download must leave none.
        EXPECT_EQ(std::filesystem::exists(savePath / c.name), c.success) << c.name;
    }
}

TEST_F(DownloadFileTest, EveryChunkAlreadyOnDiskJoinsAtOnce)
{
    downloads.addFile("AllThere.dmg", content, {.manifestChunkSize = MiB});
    const auto folder = ChunkStore::chunkFolder(savePath, "AllThere.dmg");
    std::filesystem::create_directories(folder);
    // `substr` stops at the end of the content, so the third file gets the remaining 402,848
    // bytes.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Platform::AtomicFile::writeFile(folder / ("AllThere.dmg." + std::to_string(i)),
                                                    content.substr(i * MiB, MiB)));
    ASSERT_TRUE(run("AllThere.dmg"));
    // The short last chunk is judged by its own size and kept like the others.
    EXPECT_TRUE(recorder->result.success);
    // Not one chunk was requested: the download went straight to joining.
    EXPECT_TRUE(gets("AllThere.dmg").empty());

    // Without a manifest, chunk files dated like the server's file are kept, the short last
    // one too.
    const std::string datedContent = content.substr(0, 2 * MiB + 1000);
    downloads.addFile("Dated.dmg", datedContent, {});
    const auto dated = ChunkStore::chunkFolder(savePath, "Dated.dmg");
    std::filesystem::create_directories(dated);
    for (int i = 0; i < 3; ++i) {
        auto path = dated / ("Dated.dmg." + std::to_string(i));
        ASSERT_TRUE(Platform::AtomicFile::writeFile(path, datedContent.substr(i * MiB, MiB)));
        // Set after the write, because writing gives the file the current time. Without a manifest
        // a different date would cost the chunk its place.
        ChunkStore::setModificationDate(path, Platform::Date{1445412480});
    }
    ASSERT_TRUE(run("Dated.dmg", md5Hex(datedContent)));
    EXPECT_TRUE(recorder->result.success);
    EXPECT_TRUE(gets("Dated.dmg").empty());
}

TEST_F(DownloadFileTest, CorruptOrCutChunksOnTheWireAreFetchedAgain)
{
    for (DownloadFault fault : {DownloadFault::Corrupt, DownloadFault::Short, DownloadFault::Drop}) {
        const std::string name = "Wire" + std::to_string(static_cast<int>(fault)) + ".dmg";
        downloads.addFile(name, content, {.manifestChunkSize = MiB});
        // The count is atomic and shared because the hook is copied and may be called for several
        // requests at once.
        auto faulted = std::make_shared<std::atomic<int>>(0);
        downloads.setFaultHook([=](const OrvelleStandin::StandinRequest &r) {
            bool second = r.header("Range").value_or("") == "bytes=1048576-2097151";
            // Only requests for chunk 1 advance the count, since the range is tested first. The
            // first of them gets the fault and the repeat passes.
            return second && faulted->fetch_add(1) == 0 ? fault : DownloadFault::None;
        });
        ASSERT_TRUE(run(name));
        EXPECT_TRUE(recorder->result.success) << name;
        EXPECT_TRUE(readFile(savePath / name) == content) << name;
        // Three chunks and one repeat. A higher count would mean that good chunks were fetched
        // again too.
        EXPECT_EQ(gets(name).size(), 4u) << name;
    }
}

TEST_F(DownloadFileTest, FailuresCarryTheirCodes)
{
    struct Case {
        const char *name;
        DownloadFault fault;
        const char *domain;
        std::int64_t code;
        // A failure stops without deleting: the folder stays once something was written.
        bool folderKept;
    };
    // The three rows without a fault are refused for their names alone. The rows that keep the
    // folder fail later, once chunks are being fetched; the others fail before anything is
    // written.
    const Case cases[] = {
        {"Missing.dmg", DownloadFault::NotFound, VDDownloadFileDomain, VDDownloadErrorFileMissing, false},
        {"Broken.dmg", DownloadFault::ServerError, "HttpClient", -1011, false},
        {"Script.php.dmg", DownloadFault::None, VDDownloadFileDomain, VDDownloadErrorInvalidURL, false},
        {"Game.exe", DownloadFault::None, VDDownloadFileDomain, VDDownloadErrorInvalidURL, false},
        {".hidden.dmg", DownloadFault::None, VDDownloadFileDomain, VDDownloadErrorInvalidURL, false},
        {"Garbled.dmg", DownloadFault::Corrupt, VDDownloadFileDomain, VDDownloadErrorChecksum, true},
        {"NoRanges.dmg", DownloadFault::UnknownLength200, VDDownloadChunkDomain,
         VDDownloadErrorRangeUnsupported, true},
        {"WholeFile.dmg", DownloadFault::IgnoreRange, VDDownloadChunkDomain, VDDownloadErrorRangeUnsupported,
         true},
    };
    for (const auto &c : cases) {
        downloads.addFile(c.name, content, {.manifestChunkSize = MiB});
        downloads.setFaultHook([fault = c.fault](const OrvelleStandin::StandinRequest &r) {
            // The manifest is left intact for chunk faults, so the error comes from the chunks
            // themselves. Not found and server error hit every request, the very first included.
            bool chunk = r.method == "GET" && r.path.find(".md5") == std::string::npos;
            bool anyRequest = fault == DownloadFault::NotFound || fault == DownloadFault::ServerError;
            return anyRequest || chunk ? fault : DownloadFault::None;
        });
        ASSERT_TRUE(run(c.name)) << c.name;
        ASSERT_TRUE(recorder->failed) << c.name;
        EXPECT_EQ(recorder->error.domain, c.domain) << c.name;
        EXPECT_EQ(recorder->error.code, c.code) << c.name;
        EXPECT_GE(recorder->kills, 1) << c.name;
        EXPECT_EQ(std::filesystem::exists(savePath / (std::string(c.name) + ".dl")), c.folderKept) << c.name;
    }
    // A 404 is final at once.
    EXPECT_EQ(requestCount(downloads.path("Missing.dmg")), 1u);
    // A server that ignores ranges is known by its first answers, not after every retry.
    EXPECT_LE(gets("WholeFile.dmg").size(), 4u);
    // The file has three chunks, so even one retry of each would make six requests and break this
    // limit.
    EXPECT_LE(gets("NoRanges.dmg").size(), 4u);
}

TEST_F(DownloadFileTest, ManifestSizeMismatchFailsBeforeAnyChunk)
{
    downloads.addFile("Mismatch.dmg", content, {.manifestChunkSize = MiB});
    // Replaces the manifest that `addFile` was told to make, so it has to come after it. This one
    // is well formed but describes 2,000,000 bytes, while the server's file has 2,500,000.
    downloads.setManifestBytes("Mismatch.dmg", OrvelleStandin::StandinDownloads::manifestFor(
                                                   "x", content.substr(0, 2'000'000), MiB));
    ASSERT_TRUE(run("Mismatch.dmg"));
    EXPECT_EQ(recorder->error.code, VDDownloadErrorSizeMismatch);
    EXPECT_TRUE(gets("Mismatch.dmg").empty());

    // A refused manifest means downloading without one.
    downloads.addFile("BadManifest.dmg", content, {.manifestChunkSize = MiB});
    downloads.setManifestBytes("BadManifest.dmg", ".md5 this is not a manifest at all");
    ASSERT_TRUE(run("BadManifest.dmg", md5Hex(content)));
    EXPECT_TRUE(recorder->result.success);
    // Shows that the success rests on the checksum passed to `run`, not on anything read from the
    // bad manifest.
    EXPECT_FALSE(file->hasMD5Data());
}

TEST_F(DownloadFileTest, KillAndPause)
{
    downloads.addFile("Slow.dmg", content, {.manifestChunkSize = MiB});
    // The first chunk is held: the download is still running when it is killed.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &r) {
        // Only the GET for the first chunk is held. The manifest and the other chunks pass, so the
        // download makes progress but cannot finish.
        return r.method == "GET" && !r.path.ends_with(".md5") &&
                       r.header("Range").value_or("").rfind("bytes=0-", 0) == 0
                   ? DownloadFault::Held
                   : DownloadFault::None;
    });
    recorder = std::make_shared<Recorder>();
    file = VDDownloadFile::create(downloads.url("Slow.dmg"), savePath.string(), {}, "[test]", recorder,
                                  environment);
    file->tryToConnectToFile();
    // Waits for the start to be reported, so that the pause meets a running download.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return recorder->begins == 1; }));
    file->pause();
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_FALSE(recorder->done());
    file->resume();
    // Chunk 1 on disk shows that the download goes on after the pause, and gives the kill
    // something to delete.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return chunkOnDisk(savePath, "Slow.dmg", 1); }));
    file->kill();
    // A second kill must do no harm. It is reported again, hence the count of two.
    file->kill();
    EXPECT_EQ(recorder->kills, 2);
    // That no end or failure follows a kill can only be seen by giving a late one time to arrive.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_FALSE(recorder->done());
    // Unlike a failure, a kill takes the chunk folder with it.
    EXPECT_FALSE(std::filesystem::exists(savePath / "Slow.dmg.dl"));
}

TEST_F(DownloadFileTest, ConcurrencyFollowsBandwidthAndBattery)
{
    bool battery = false;
    environment.isRunningOnBatteryPower = [&] { return battery; };
    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    file = VDDownloadFile::create(downloads.url("x.dmg"), savePath.string(), {}, "[t]", {}, environment);
    struct Case {
        Platform::Value bandwidth;
        bool slows, onBattery;
        int expected;
    };
    // Without a setting the limit is 4, and 0 and 9 give 4 as well, while 2 and 3 are taken as
    // they are. The limit drops to 1 only when the battery setting is on and the machine runs on
    // battery; either one alone changes nothing.
    const Case cases[] = {{Platform::Value(), false, false, 4},
                          {0, false, false, 4},
                          {2, false, false, 2},
                          {9, false, false, 4},
                          {2, true, true, 1},
                          {2, true, false, 2},
                          {3, false, true, 3}};
    for (const auto &c : cases) {
        // The new values are in place before the notification is posted, so whoever reacts to it
        // reads this row and not the last.
        battery = c.onBattery;
        defaults.setBool(c.slows, BatterySlowsDownloadsKey);
        defaults.setObject(c.bandwidth, BandwidthAllocationKey);
        Platform::NotificationCenter::defaultCenter().post(VDPowerSourceChangedNotification);
        EXPECT_EQ(file->maxConcurrentRequests(), c.expected);
    }
    // The standard defaults are shared by the whole process, so values left here would change the
    // limit in later tests.
    defaults.removeObjectForKey(BatterySlowsDownloadsKey);
    defaults.removeObjectForKey(BandwidthAllocationKey);
}

TEST(DownloadRequestSerializer, LongUserAgentOnlyForTheStoreDownloadLocation)
{
    // The application's own setter, as the wiring hands it over.
    VDDownloadRequestSerializer serializer("store.orvelle.net", &VDSetUserAgentHeader);
    // The host must match as a whole, in either letter case and with or without a port, the path
    // must begin with /dl/ and the scheme must be http or https. The same text deeper in a path,
    // at the start of a longer host or in a query does not count.
    const std::pair<const char *, bool> cases[] = {
        {"https://store.orvelle.net/dl/Game.dmg", true},
        {"http://STORE.orvelle.net:8080/dl/a/b.dmg", true},
        {"https://store.orvelle.net/other/dl/Game.dmg", false},
        {"https://evil.example/store.orvelle.net/dl/Game.dmg", false},
        {"https://store.orvelle.net.evil.example/dl/Game.dmg", false},
        {"https://evil.example/?u=store.orvelle.net/dl/", false},
        {"ftp://store.orvelle.net/dl/Game.dmg", false},
    };
    for (auto [url, expected] : cases) {
        Platform::HttpRequest request(Platform::HttpMethod::Head, url);
        serializer.serialize(request);
        // For other addresses the header must be absent, not merely different.
        EXPECT_EQ(request.headers.value("User-Agent"),
                  expected ? std::optional<std::string>(VDLongUserAgent::shared().copy()) : std::nullopt)
            << url;
    }
}

// Two downloads of one name into one folder at once: the second gets no share of the chunk
// folder and says why; the first ends with the right file. The second's cancel leaves the
// first's chunks alone.
TEST_F(DownloadFileTest, OneDownloadOfANameAtATime)
{
    // Seven chunks, the last of 123 bytes: more than the four requests that run at once by
    // default.
    const std::string big = randomBytes(6 * MiB + 123, 31);
    downloads.addFile("Twice.dmg", big, {.manifestChunkSize = MiB});
    // The chunks are held: the download that took the folder still runs when the other asks.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &r) {
        // Only chunk requests carry a range, so both downloads get through their opening requests
        // and compete for the folder.
        return r.header("Range") ? DownloadFault::Held : DownloadFault::None;
    });
    auto first = std::make_shared<Recorder>(), second = std::make_shared<Recorder>();
    auto a = VDDownloadFile::create(downloads.url("Twice.dmg"), savePath.string(), md5Hex(big), "[a]", first,
                                    environment);
    auto b = VDDownloadFile::create(downloads.url("Twice.dmg"), savePath.string(), md5Hex(big), "[b]", second,
                                    environment);
    a->tryToConnectToFile();
    b->tryToConnectToFile();
    // Either download may take the folder. Its chunks are held, so the first to finish here should
    // be the refused one; the release then lets the other complete.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return first->done() || second->done(); }));
    downloads.release();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return first->done() && second->done(); }));
    const int done = (first->ended && first->result.success) + (second->ended && second->result.success);
    EXPECT_EQ(done, 1);
    // Chosen by result, because the order of the two starts does not settle who wins.
    auto &loser = first->ended && first->result.success ? *second : *first;
    EXPECT_TRUE(loser.failed);
    EXPECT_EQ(loser.error.code, VDDownloadErrorBusy);
    EXPECT_NE(loser.error.localizedDescription().find("Twice.dmg"), std::string::npos);
    EXPECT_TRUE(readFile(savePath / "Twice.dmg") == big);
    EXPECT_FALSE(std::filesystem::exists(savePath / "Twice.dmg.dl"));

    // While one runs (its first chunk in, the others held), a second's cancel deletes nothing of it.
    downloads.hold();
    // A request without a range is treated as one from byte 0, so the opening requests and the
    // first chunk pass and the later chunks are held.
    downloads.setFaultHook([](const OrvelleStandin::StandinRequest &r) {
        return r.header("Range").value_or("bytes=0-").rfind("bytes=0-", 0) != 0 ? DownloadFault::Held
                                                                                : DownloadFault::None;
    });
    // The file from the first round would otherwise satisfy the last comparison even if this round
    // wrote nothing.
    std::filesystem::remove(savePath / "Twice.dmg");
    first = std::make_shared<Recorder>();
    second = std::make_shared<Recorder>();
    a = VDDownloadFile::create(downloads.url("Twice.dmg"), savePath.string(), md5Hex(big), "[a]", first,
                               environment);
    a->tryToConnectToFile();
    // With its first chunk on disk, `a` surely owns the folder before `b` starts, so this time it
    // is known which one is refused.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return chunkOnDisk(savePath, "Twice.dmg", 0); }));
    b = VDDownloadFile::create(downloads.url("Twice.dmg"), savePath.string(), md5Hex(big), "[b]", second,
                               environment);
    b->tryToConnectToFile();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return second->done(); }));
    EXPECT_EQ(second->error.code, VDDownloadErrorBusy);
    // A kill normally deletes the chunk folder, but this download never got it, so the chunk of
    // `a` must survive.
    b->kill();
    EXPECT_TRUE(chunkOnDisk(savePath, "Twice.dmg", 0));
    downloads.release();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return first->done(); }));
    EXPECT_TRUE(first->ended && first->result.success);
    EXPECT_TRUE(readFile(savePath / "Twice.dmg") == big);
}
