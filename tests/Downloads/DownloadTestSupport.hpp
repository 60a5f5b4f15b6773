/*
 * Gives the download tests repeatable file contents, checks of what a download has left on disk,
 * hand-built manifests, and a fixture that runs downloads against a local server. The fixture
 * starts the server and points the environment's transport at it; run and runURL then create a
 * download, connect it and turn the main loop until the recorder has seen it end or fail. The disk
 * checks look in two places, because a chunk can lie in a file of its own or already be in place
 * in the file being joined. Tests of the manager build on the same fixture and environment.
 */
#pragma once
// A stand-in download server, a transport to it with short pauses, and a recording delegate.

#include "Client/Downloads/ChunkStore.hpp"
#include "Client/Downloads/DownloadEnvironment.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "tests/support/HandMadePlist.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tools/standin-store/StandinDownloads.hpp"

#include <gtest/gtest.h>
#include <random>
#include <set>

namespace DownloadTest {

inline constexpr std::uint64_t MiB = 1 << 20;

// The same size and seed give the same bytes on each run, so digests and comparisons are
// repeatable. Files that must differ need different seeds.
inline std::string randomBytes(std::size_t size, unsigned seed = 7)
{
    std::mt19937 engine(seed);
    std::string out(size, '\0');
    for (auto &c : out)
        c = static_cast<char>(engine());
    return out;
}

inline std::string md5Hex(const std::string &bytes)
{
    return Encryption::MD5HexDigest(Encryption::bytesOf(bytes));
}

// A missing file gives a marker text instead of an error, so a comparison with the expected
// content simply fails and prints something readable.
inline std::string readFile(const std::filesystem::path &path)
{
    auto data = Platform::AtomicFile::readFile(path);
    return data ? std::string(data->begin(), data->end()) : std::string("<missing>");
}

// Chunk `number` of `name` is on disk in `save`: in a chunk file of its own, or in place in
// the join in progress as the join's record says.
inline bool chunkOnDisk(const std::filesystem::path &save, const std::string &name, std::size_t number)
{
    if (std::filesystem::exists(
            Downloads::ChunkStore::chunkFile(save, name, static_cast<std::int32_t>(number))))
        return true;
    auto record = Downloads::JoinRecord::read(Downloads::ChunkStore::joinRecordFile(save, name));
    // The checks run from left to right: a missing record, a record without a list of chunks, or a
    // number past its end answers false before the list is indexed.
    return record && record->chunksInPlace && number < record->chunksInPlace->size() &&
           (*record->chunksInPlace)[number];
}

// The chunks of `content` whose bytes are on disk, right, in chunk files or in the join.
inline std::set<int> chunksKeptOnDisk(const std::filesystem::path &save, const std::string &name,
                                      const std::string &content, std::size_t chunkSize)
{
    std::set<int> out;
    // Read once for all chunks. If no join is in progress this is the marker text, which the size
    // and content checks below turn down.
    const std::string joined = readFile(Downloads::ChunkStore::joiningFile(save, name));
    // chunkSize must be above zero, or the loop would not end. For 3 MiB + 77 bytes in chunks of 1
    // MiB it runs for 0 to 3.
    for (std::size_t i = 0; i * chunkSize < content.size(); ++i) {
        // substr stops at the end of the content, so the last chunk is compared at its true
        // length, such as 77 bytes.
        const std::string expected = content.substr(i * chunkSize, chunkSize);
        const auto file = Downloads::ChunkStore::chunkFile(save, name, static_cast<int>(i));
        // Being present is not enough, the bytes must match. For the join, the size is checked
        // first, as a file that is too short cannot hold the chunk.
        if ((std::filesystem::exists(file) && readFile(file) == expected) ||
            (chunkOnDisk(save, name, i) && joined.size() >= i * chunkSize + expected.size() &&
             joined.compare(i * chunkSize, expected.size(), expected) == 0))
            out.insert(static_cast<int>(i));
    }
    return out;
}

// A manifest file holding `body`: signature, version and the body's digest before it.
inline Platform::Data manifestHolding(const Platform::Data &body)
{
    Platform::Data manifest{'.', 'm', 'd', '5', 0, 0, 0, 1};
    // The digest covers the body alone. It takes 16 bytes after the 8 above, so the body starts at
    // byte 24.
    const Platform::Data bodyDigest = Encryption::MD5Digest(body);
    manifest.insert(manifest.end(), bodyDigest.begin(), bodyDigest.end());
    manifest.insert(manifest.end(), body.begin(), body.end());
    return manifest;
}

// A manifest whose digests are one digest repeated by reference, a byte per chunk.
inline Platform::Data repeatingManifest(std::uint32_t chunks, std::uint64_t chunkSize)
{
    // A data object of 16 bytes.
    Platform::Data data(3 + 16, 0xab);
    data[0] = 0x4F;
    data[1] = 0x10;
    data[2] = 16;
    // Objects refer to each other by their place in this list, counted from zero. The digest is
    // number 3, which the last array repeats for each chunk, so moving an entry means changing
    // these numbers too.
    const Platform::Data body = OrvelleTest::binaryPlist({
        {0xA6, 1, 2, 3, 4, 5, 6},
        {0x58, 'G', 'a', 'm', 'e', '.', 'd', 'm', 'g'},
        OrvelleTest::binaryInteger(chunks * chunkSize),
        data,
        OrvelleTest::binaryInteger(chunks),
        OrvelleTest::binaryInteger(chunkSize),
        OrvelleTest::repeatingBinaryArray(chunks, 3),
    });
    return manifestHolding(body);
}

// End and failure are kept apart, each with its own details, so a test can tell which one came.
struct Recorder : Downloads::VDDownloadFileDelegate {
    int begins = 0, kills = 0, expected = 0, verifies = 0;
    bool ended = false, failed = false;
    Downloads::VDChunkJoinResult result;
    Platform::Error error;
    void downloadBegin(Downloads::VDDownloadFile &) override { ++begins; }
    void downloadProgress(Downloads::VDDownloadFile &) override {}
    void downloadEnd(Downloads::VDDownloadFile &, const Downloads::VDChunkJoinResult &r) override
    {
        ended = true;
        result = r;
    }
    void downloadFailed(Downloads::VDDownloadFile &, const Platform::Error &e) override
    {
        failed = true;
        error = e;
    }
    void downloadKill(Downloads::VDDownloadFile &) override { ++kills; }
    void downloadExpected(Downloads::VDDownloadFile &) override { ++expected; }
    void downloadVerify(Downloads::VDDownloadFile &) override { ++verifies; }
    // A kill does not count as done, so waiting on this for a killed download runs into the time
    // limit.
    bool done() const { return ended || failed; }
};

class DownloadFixture : public ::testing::Test {
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(store.start());
        environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
            std::make_shared<Platform::HttpClient>(),
            Downloads::VDDownloadRequestSerializer("127.0.0.1", [](Platform::HttpRequest &request) {
                request.headers.set("User-Agent", "Orvelle-Long/1 (test)");
            }));
        environment.timings = {0.02, 0.05, 0.2};
        savePath = OrvelleTest::makeTemporaryFolder("save");
        // The user defaults are shared by the whole process, so a bandwidth limit left by an
        // earlier test would slow this one.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(Downloads::BandwidthAllocationKey);
    }

    // Runs one download to its end; answers whether it ended within the time.
    bool run(const std::string &name, const std::string &altMD5 = {}, double timeout = 20)
    {
        return runURL(downloads.url(name), altMD5, timeout);
    }
    bool runURL(const std::string &url, const std::string &altMD5 = {}, double timeout = 20)
    {
        // A new recorder for each run, so an earlier outcome cannot pass for this one.
        recorder = std::make_shared<Recorder>();
        file = Downloads::VDDownloadFile::create(url, savePath.string(), altMD5, "[test]", recorder,
                                                 environment);
        file->tryToConnectToFile();
        // True means that the download ended or failed in time, so callers must still look at the
        // recorder to learn which.
        return OrvelleTest::runMainLoopUntil([&] { return recorder->done(); }, timeout);
    }

    std::vector<OrvelleStandin::StandinRequest> gets(const std::string &name)
    {
        std::vector<OrvelleStandin::StandinRequest> out;
        // Other methods are left out, so a count of these requests is a count of actual fetches.
        for (auto &request : store.requestsTo(downloads.path(name)))
            if (request.method == "GET")
                out.push_back(request);
        return out;
    }
    std::size_t requestCount(const std::string &path) { return store.requestsTo(path).size(); }

    // Must stay above downloads, which is built from it: members are set up in this order and
    // destroyed in reverse.
    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinDownloads downloads{store};
    Downloads::DownloadEnvironment environment;
    std::filesystem::path savePath;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<Downloads::VDDownloadFile> file;
};

} // namespace DownloadTest
