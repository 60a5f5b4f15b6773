#include "Client/Downloads/VDMD5Data.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "tests/Downloads/DownloadTestSupport.hpp"
#include "tests/support/HandMadePlist.hpp"

#include <gtest/gtest.h>

using Downloads::VDMD5Data;

// A manifest comes from the server: a hostile one nested far deeper than any real one is
// refused as damaged, and the process lives on.
TEST(ChunkManifest, RefusesHostileNesting)
{
    for (const auto &body : {OrvelleTest::nestedXmlArrays(40000), OrvelleTest::nestedBinaryArrays(500000)})
        EXPECT_FALSE(VDMD5Data::fromData(DownloadTest::manifestHolding(body)));
}

// A megabyte of manifest can list a million chunks; past the cap it is refused for its count
// before it is read.
TEST(ChunkManifest, RefusesMoreChunksThanItsCap)
{
    constexpr std::uint32_t cap = VDMD5Data::maximumChunkCount;
    auto atCap = VDMD5Data::fromData(DownloadTest::repeatingManifest(cap, VDMD5Data::minimumChunkSize));
    ASSERT_TRUE(atCap) << atCap.error().message;
    EXPECT_EQ(atCap->chunkNumber(), cap);
    for (std::uint32_t chunks : {cap + 1, 1'000'000u}) {
        auto refused =
            VDMD5Data::fromData(DownloadTest::repeatingManifest(chunks, VDMD5Data::minimumChunkSize));
        ASSERT_FALSE(refused) << chunks;
        EXPECT_EQ(refused.error().code, VDMD5Data::FailedTooManyChunks) << chunks;
    }

    // The same count in XML behind an empty processing instruction, which hides nothing.
    std::string xml = "<?><plist><array>";
    for (std::uint32_t i = 0; i <= cap + 7; ++i)
        xml += "<true/>";
    xml += "</array></plist>";
    auto refused = VDMD5Data::fromData(DownloadTest::manifestHolding(Platform::Data(xml.begin(), xml.end())));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, VDMD5Data::FailedTooManyChunks);
}
