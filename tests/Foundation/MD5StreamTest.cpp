#include "Client/Foundation/MD5Stream.hpp"

#include <gtest/gtest.h>

#include <random>

using namespace Encryption;

namespace {

std::vector<std::uint8_t> randomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 engine(seed);
    std::vector<std::uint8_t> out(size);
    for (auto &byte : out)
        byte = static_cast<std::uint8_t>(engine());
    return out;
}

Digest reference(Bytes data)
{
    Digest digest;
    calculateDigest(data, digest);
    return digest;
}

} // namespace

// Every length around the block and padding edges, fed whole or in pieces that split blocks
// anywhere, gives the crypto library's digest; so do two streams fed together, from any
// point of a block each, over data of different lengths.
TEST(MD5Stream, MatchesTheLibraryHoweverItIsFed)
{
    EXPECT_EQ(digestAsString(MD5Stream().finish()), "d41d8cd98f00b204e9800998ecf8427e");
    const auto data = randomBytes(4096 + 300, 1);
    std::mt19937 engine(2);
    for (std::size_t length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 1000, 4096 + 300}) {
        const Bytes whole(data.data(), length);
        MD5Stream once;
        once.update(whole);
        EXPECT_EQ(once.finish(), reference(whole)) << length;
        MD5Stream pieces;
        for (std::size_t at = 0; at < length;) {
            const std::size_t piece = std::min<std::size_t>(engine() % 150, length - at);
            pieces.update(whole.subspan(at, piece));
            at += piece;
        }
        EXPECT_EQ(pieces.finish(), reference(whole)) << length;
        EXPECT_EQ(pieces.length(), length);
    }

    const auto other = randomBytes(3000, 3);
    for (std::size_t lead : {0, 1, 63, 64, 100}) {
        for (std::size_t split : {0, 64, 1000, 2999}) {
            MD5Stream first, second;
            first.update(Bytes(data.data(), lead));
            MD5Stream::updateTogether(first, Bytes(data.data() + lead, 2048), second, Bytes(other.data(), split));
            second.update(Bytes(other.data() + split, other.size() - split));
            EXPECT_EQ(first.finish(), reference(Bytes(data.data(), lead + 2048))) << lead << " " << split;
            EXPECT_EQ(second.finish(), reference(Bytes(other.data(), other.size()))) << lead << " " << split;
        }
    }
}
