#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/VDChunkJoiner.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"

using namespace Downloads;
using namespace DownloadTest;

TEST(ChunkJoiner, JoinsOnlyWholeVerifiedFiles)
{
    const std::string a = randomBytes(1000, 1), b = randomBytes(1000, 2), c = randomBytes(500, 3);
    const std::string whole = a + b + c;
    std::string upperHash = md5Hex(whole);
    for (auto &ch : upperHash)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    struct Case {
        const char *what;
        std::vector<int> present;
        std::uint64_t chunks;
        std::string md5, altMD5;
        bool success;
        std::int32_t err;
        bool folderKept;
    };
    const Case cases[] = {
        {"manifest hash", {0, 1, 2}, 3, md5Hex(whole), "", true, 0, false},
        {"details checksum only", {0, 1, 2}, 3, "", md5Hex(whole), true, 0, false},
        {"hash differs only in case", {0, 1, 2}, 3, upperHash, "", false, 0, false},
        {"no checksum at all is not verified", {0, 1, 2}, 3, "", "", false, 0, false},
        {"a missing chunk fails and keeps the rest",
         {0, 2},
         3,
         "",
         md5Hex(whole),
         false,
         VDChunkJoinerErrorOpen,
         true},
        {"no chunks", {}, 0, "", "", false, 0, true},
    };
    const std::string parts[] = {a, b, c};
    for (const auto &k : cases) {
        auto save = OrvelleTest::makeTemporaryFolder("join");
        std::filesystem::create_directories(save / "G.dmg.dl");
        for (int i : k.present)
            ASSERT_TRUE(Platform::AtomicFile::writeFile(save / "G.dmg.dl" / ("G.dmg." + std::to_string(i)),
                                                        parts[i]));
        VDChunkJoiner joiner(save, "G.dmg", std::nullopt, k.chunks, k.md5, k.altMD5, {});
        VDChunkJoinResult result = joiner.join();
        EXPECT_EQ(result.success, k.success) << k.what;
        EXPECT_EQ(result.err, k.err) << k.what;
        EXPECT_EQ(std::filesystem::exists(save / "G.dmg.dl"), k.folderKept) << k.what;
        EXPECT_EQ(std::filesystem::exists(save / "G.dmg"), k.success) << k.what;
        if (k.success) {
            EXPECT_TRUE(readFile(save / "G.dmg") == whole) << k.what;
        }
        for (int i : k.present) {
            auto chunk = save / "G.dmg.dl" / ("G.dmg." + std::to_string(i));
            EXPECT_EQ(std::filesystem::exists(chunk), k.folderKept) << k.what;
        }
    }
}
