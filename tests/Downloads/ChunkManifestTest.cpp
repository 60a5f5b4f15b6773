/*
 * Builds chunk manifests in memory and checks which ones the parser refuses, with which code, and
 * which sizes it reads from good ones. A value goes through a helper that serializes it and puts a
 * header with a matching digest in front, so a manifest with a bad item still passes the integrity
 * check and reaches the check it is meant for. Cases aimed at the header alter a copy of a good
 * manifest afterwards.
 */
#include "Client/Downloads/VDMD5Data.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <gtest/gtest.h>

using Downloads::VDMD5Data;

namespace {

// The header takes 24 bytes: four of signature, four of version and the 16-byte MD5 of the body.
// The digest is taken over the serialized bytes, since those are what follows it.
Platform::Data withBody(const Platform::Value &body)
{
    auto bytes = Platform::PropertyList::serialize(body, Platform::PropertyList::Format::Binary);
    Platform::Data out{'.', 'm', 'd', '5', 0, 0, 0, 1};
    Platform::Data digest = Encryption::MD5Digest(*bytes);
    out.insert(out.end(), digest.begin(), digest.end());
    out.insert(out.end(), bytes->begin(), bytes->end());
    return out;
}

// Each digest repeats the same byte, so by default the file's digest equals that of a lone chunk,
// which a one-chunk manifest needs to be accepted.
Platform::Value digestValue(std::size_t size = 16)
{
    return Platform::Value(Platform::Data(size, 0xab));
}

// `digests` is separate from `chunkNumber` so that a case can make the list disagree with the
// stated count.
Platform::Value body(std::int64_t fileSize, std::int64_t chunkNumber, std::int64_t chunkSize,
                     std::size_t digests, Platform::Value fileMD5 = digestValue())
{
    Platform::Array list(digests, digestValue());
    return Platform::Value(Platform::Array{Platform::Value("Game.dmg"), Platform::Value(fileSize), fileMD5,
                                           Platform::Value(chunkNumber), Platform::Value(chunkSize),
                                           Platform::Value(list)});
}

} // namespace

TEST(ChunkManifest, RefusesEveryBrokenForm)
{
    const Platform::Data good = withBody(body(2'500'000, 3, 1 << 20, 3));
    struct Case {
        const char *what;
        Platform::Data bytes;
        std::int64_t refusal;
    };
    Platform::Data wrongVersion = good;
    // Moves the 1 from the last version byte to the first, as the other byte order would store it.
    wrongVersion[4] = 1, wrongVersion[7] = 0;
    Platform::Data changedBody = good;
    // Index 30 lies in the body, past the 24-byte header, while index 10 below lies in the stored
    // digest at 8 to 23; either change breaks the match.
    changedBody[30] ^= 1;
    Platform::Data changedDigest = good;
    changedDigest[10] ^= 1;
    Platform::Data badSignature = good;
    badSignature[1] = 'x';
    Platform::Data notPlist{'.', 'm', 'd', '5', 0, 0, 0, 1};
    Platform::Data junk{'n', 'o', 'p', 'e'};
    // The junk gets its true digest, so the refusal comes from reading the property list and not
    // from the integrity check.
    Platform::Data junkDigest = Encryption::MD5Digest(junk);
    notPlist.insert(notPlist.end(), junkDigest.begin(), junkDigest.end());
    notPlist.insert(notPlist.end(), junk.begin(), junk.end());
    // Each layout case breaks one rule. Two full chunks already hold 2,097,152 bytes, more than a
    // file of 1,000,000, and three hold 3,145,728, less than 5,000,000. The 1 GiB and 50,000-byte
    // chunks add up exactly to their files, so only the chunk size is at fault there.
    const Case cases[] = {
        {"header only", Platform::Data(good.begin(), good.begin() + 24), VDMD5Data::FailedSize},
        {"signature", badSignature, VDMD5Data::FailedSignature},
        {"version 01 00 00 00", wrongVersion, VDMD5Data::FailedVersion},
        {"body byte changed", changedBody, VDMD5Data::FailedIntegrity},
        {"stored digest changed", changedDigest, VDMD5Data::FailedIntegrity},
        {"not a property list", notPlist, VDMD5Data::FailedDeserialize},
        {"not an array", withBody(Platform::Value("x")), VDMD5Data::FailedItems},
        {"fileSize a string",
         withBody(Platform::Value(Platform::Array{"a", "b", digestValue(), 1, 1, Platform::Array{}})),
         VDMD5Data::FailedItems},
        {"fileMD5 of 15 bytes", withBody(body(2'500'000, 3, 1 << 20, 3, digestValue(15))),
         VDMD5Data::FailedItems},
        {"chunk count 3 with 2 digests", withBody(body(2'500'000, 3, 1 << 20, 2)),
         VDMD5Data::FailedChunkCount},
        {"chunkSize 0", withBody(body(2'500'000, 3, 0, 3)), VDMD5Data::FailedChunkLayout},
        {"chunkSize 1 GiB", withBody(body(3ll << 30, 3, 1ll << 30, 3)), VDMD5Data::FailedChunkLayout},
        {"final chunk underflows", withBody(body(1'000'000, 3, 1 << 20, 3)), VDMD5Data::FailedChunkLayout},
        {"file longer than its chunks", withBody(body(5'000'000, 3, 1 << 20, 3)),
         VDMD5Data::FailedChunkLayout},
        {"no chunks", withBody(body(0, 0, 1 << 20, 0)), VDMD5Data::FailedChunkLayout},
        {"chunks under 64 KiB", withBody(body(200'000, 4, 50'000, 4)), VDMD5Data::FailedChunkLayout},
        {"one chunk whose digest is not the file's",
         withBody(body(1000, 1, 1 << 20, 1, Platform::Value(Platform::Data(16, 0xcd)))),
         VDMD5Data::FailedChunkLayout},
    };
    for (const auto &c : cases) {
        auto result = VDMD5Data::fromData(c.bytes);
        // Stops at a manifest that was accepted, since the next line needs an error to read.
        ASSERT_FALSE(result.ok()) << c.what;
        EXPECT_EQ(result.error().code, c.refusal) << c.what;
    }
}

TEST(ChunkManifest, ReadsChunkSizes)
{
    auto manifest = VDMD5Data::fromData(withBody(body(2'500'000, 3, 1 << 20, 3)));
    ASSERT_TRUE(manifest.ok());
    EXPECT_EQ(manifest->chunkNumber(), 3u);
    EXPECT_EQ(manifest->sizeOfChunk(0), 1'048'576u);
    EXPECT_EQ(manifest->sizeOfChunk(1), 1'048'576u);
    // The last chunk holds what two full ones leave: 2,500,000 - 2 * 1,048,576 = 402,848.
    EXPECT_EQ(manifest->sizeOfChunk(2), 402'848u);
    EXPECT_EQ(manifest->finalChunkSize(), 402'848u);
    std::string hex;
    for (int i = 0; i < 16; ++i)
        hex += "ab";
    EXPECT_EQ(manifest->fileMD5String(), hex);
    // A small file is one small chunk, whose digest is the file's.
    auto small = VDMD5Data::fromData(withBody(body(1000, 1, 1000, 1)));
    // A chunk this small is accepted because it is the only one; four chunks of 50,000 bytes are
    // refused above.
    ASSERT_TRUE(small.ok());
    EXPECT_EQ(small->sizeOfChunk(0), 1000u);
}
