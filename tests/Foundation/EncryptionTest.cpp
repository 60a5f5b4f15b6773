/*
 * Checks the encrypted container format, the scrambling beneath it, gzip, random data, digests and
 * the lookup of passphrases. A container is 68 bytes longer than its payload: a 32-byte magic
 * text, a four-byte version, and a 32-byte check constant that is scrambled as the payload is.
 * Reading unscrambles the check constant and compares it, which is how a wrong passphrase is
 * noticed. Some tests go through the whole container, others call xorDataWithKey directly to pin
 * down which key bytes meet which data bytes, and a fixed container in hex guards the format as a
 * whole.
 */
#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>

using namespace Encryption;
using Platform::Data;

namespace {

const std::string recordPassphrase(ContainerPassphrases::gameArchiveDefault);

Data bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

// Gives 3, 10, 17 and so on, modulo 256. Since 7 is odd, all 256 byte values occur before the
// sequence repeats, so neighbouring bytes differ and a shifted copy shows up.
Data pattern(std::size_t length)
{
    Data d(length);
    for (std::size_t i = 0; i < length; ++i)
        d[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return d;
}

// Reads two digits per byte. A single digit left at the end is ignored, and a pair that does not
// start with a hex digit makes std::stoi throw.
Data fromHex(std::string_view hex)
{
    Data d;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        d.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return d;
}

// The container of "Orvelle golden payload!" under the record passphrase. If this changes,
// files written by earlier builds can no longer be read.
constexpr std::string_view goldenContainerHex =
    "4F5256454C4C452D534352414D424C45442D434F4E5441494E45522D30303031010000002E3918483B3E01572C3408192612"
    "44081F61155E2A194A51650879641465791E0A08570E18201212273701522014011B15351B5D616421";

} // namespace

TEST(Encryption, ContainerRoundTripsForAllSizesAndPassphrases)
{
    const std::string passphrases[] = {recordPassphrase, "", "abc", "abcd", "\xC3\xA9t\xC3\xA9 d'\xC3\xA9t\xC3\xA9"};
    // The sizes lie around the four-byte word: none, less than one, exactly one, and one with a
    // byte left over. 4099 is 1024 words plus three tail bytes, enough to run through the
    // 256-entry table four times.
    const std::size_t sizes[] = {0, 1, 3, 4, 5, 4099};
    for (const auto &passphrase : passphrases) {
        for (std::size_t size : sizes) {
            const Data payload = pattern(size);
            const auto container = encryptDataWithKey(payload, passphrase);
            ASSERT_TRUE(container);
            // 32 bytes of magic, 4 of version and 32 of check constant make 68; the payload keeps
            // its length.
            EXPECT_EQ(container->size(), size + 68);
            EXPECT_TRUE(isEncrypted(*container));
            EXPECT_EQ(encryptionVersion(*container), 1u);
            EXPECT_EQ(decryptDataWithKey(*container, passphrase), payload) << passphrase << " " << size;
        }
    }
}

TEST(Encryption, GoldenContainerKeepsTheFormat)
{
    const auto container = encryptDataWithKey(bytes("Orvelle golden payload!"), recordPassphrase);
    ASSERT_TRUE(container);
    // The bytes can be compared directly because nothing random goes into a container: the same
    // payload and passphrase give the same result. hexString writes capital letters, and so the
    // constant does too.
    EXPECT_EQ(hexString(*container), goldenContainerHex);
    EXPECT_EQ(decryptDataWithKey(fromHex(goldenContainerHex), recordPassphrase), bytes("Orvelle golden payload!"));
}

TEST(Encryption, WordsUseTableEntryModuloKeyWordCount)
{
    // 1024 words walk the table four times from position 0.
    const Data payload = pattern(4096);
    Data scrambled(payload.size());
    xorDataWithKey(recordPassphrase, payload.data(), scrambled.data(), payload.size());
    // The passphrase has 28 characters, which make seven words of four.
    const std::size_t keyWords = 7;
    for (std::size_t i = 0; i < 1024; ++i) {
        // Data word 300, for example, uses table entry 300 % 256 = 44. That entry modulo 7 gives
        // j, and the key bytes 4j to 4j + 3 are combined with the data bytes 1200 to 1203.
        const std::size_t j = indexTable()[i % 256] % keyWords;
        for (std::size_t b = 0; b < 4; ++b)
            ASSERT_EQ(scrambled[4 * i + b], payload[4 * i + b] ^ std::uint8_t(recordPassphrase[4 * j + b])) << i;
    }
    // Characters past the last whole key word are not used.
    Data other(payload.size());
    // Thirty characters still make only seven whole words, so the result must not change.
    xorDataWithKey(recordPassphrase + "XY", payload.data(), other.data(), payload.size());
    EXPECT_EQ(other, scrambled);
}

TEST(Encryption, PlainPartsOfAContainer)
{
    // Tail bytes past the last whole word stay plain; so does a payload under 4 bytes.
    const auto seven = encryptDataWithKey(bytes("ABCDxyz"), recordPassphrase);
    // Seven bytes are one whole word and a tail of three. The word starts at offset 68, right
    // after the header and the check constant.
    EXPECT_EQ(Data(seven->end() - 3, seven->end()), bytes("xyz"));
    EXPECT_NE(Data(seven->begin() + 68, seven->begin() + 72), bytes("ABCD"));
    const auto three = encryptDataWithKey(bytes("xyz"), recordPassphrase);
    EXPECT_EQ(Data(three->begin() + 68, three->end()), bytes("xyz"));

    // A passphrase under 4 UTF-16 units scrambles nothing.
    const auto unscrambled = encryptDataWithKey(bytes("ABCDEFGH"), "abc");
    // Bytes 36 to 67 hold the check constant. They are readable here because a passphrase without
    // a whole key word leaves them as they are, like the payload behind them.
    EXPECT_EQ(Data(unscrambled->begin() + 36, unscrambled->begin() + 68), bytes(checkConstant()));
    EXPECT_EQ(Data(unscrambled->begin() + 68, unscrambled->end()), bytes("ABCDEFGH"));
}

TEST(Encryption, PassphraseLengthIsCountedInUtf16Units)
{
    // "ab😀" is 3 code points but 4 UTF-16 units: one key word, its first 4 UTF-8 bytes.
    const std::string smiley = "ab\xF0\x9F\x98\x80";
    // Combining zeros with the key gives the key bytes themselves, so out shows exactly which ones
    // were used.
    Data zeros(4, 0);
    Data out(4);
    xorDataWithKey(smiley, zeros.data(), out.data(), 4);
    EXPECT_EQ(out, bytes("ab\xF0\x9F"));
    // "éé" is 4 UTF-8 bytes but 2 units: too short, copied as it is.
    xorDataWithKey("\xC3\xA9\xC3\xA9", zeros.data(), out.data(), 4);
    EXPECT_EQ(out, zeros);
}

TEST(Encryption, ReaderRejectsShortInputAndWrongPassphrase)
{
    const auto container = encryptDataWithKey(pattern(100), recordPassphrase);
    // All these lengths are below 68, so the input cannot hold a complete check constant and is
    // refused even with the right passphrase.
    for (std::size_t length : {0u, 1u, 35u, 67u})
        EXPECT_FALSE(decryptDataWithKey(Bytes(container->data(), length), recordPassphrase)) << length;
    EXPECT_FALSE(decryptDataWithKey(*container, ContainerPassphrases::sessionDefault));
    EXPECT_FALSE(decryptDataWithKey(*container, ""));
    Data damaged = *container;
    // Byte 40 belongs to the check constant, so one changed bit there makes the comparison fail
    // just as a wrong passphrase does.
    damaged[40] ^= 1;
    EXPECT_FALSE(decryptDataWithKey(damaged, recordPassphrase));
    // The reader ignores the header; an empty container opens to an empty payload.
    const auto empty = encryptDataWithKey({}, recordPassphrase);
    EXPECT_EQ(decryptDataWithKey(*empty, recordPassphrase), Data{});
}

TEST(Encryption, HeaderTests)
{
    const Data magicOnly = bytes(containerMagic());
    // The magic text alone is not enough: a header counts only when the four version bytes follow
    // it, and otherwise the version is 0.
    EXPECT_FALSE(isEncrypted(magicOnly));
    EXPECT_EQ(encryptionVersion(magicOnly), 0u);
    Data header = magicOnly;
    header.insert(header.end(), {7, 1, 0, 0});
    EXPECT_TRUE(isEncrypted(header));
    // The version is stored with its lowest byte first: 7 + 1 * 256 = 263.
    EXPECT_EQ(encryptionVersion(header), 263u);
    header[0] ^= 0x20;
    EXPECT_FALSE(isEncrypted(header));
    EXPECT_EQ(encryptionVersion(header), 0u);
}

TEST(Encryption, ConstantsHaveTheirShape)
{
    // Sorting a copy and finding 0 to 255 in order proves that each value occurs exactly once,
    // without fixing the order of the table itself.
    auto table = indexTable();
    std::sort(table.begin(), table.end());
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(table[i], i);
    for (auto text : {containerMagic(), checkConstant()}) {
        // The offsets 36 and 68 used by the container rest on both texts being 32 bytes long.
        ASSERT_EQ(text.size(), 32u);
        EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F; }));
    }
}

TEST(Encryption, GzipRoundTripsAndRejectsBrokenStreams)
{
    Data large(1 << 20);
    std::iota(large.begin(), large.end(), 0);
    // The inputs cover short text, a long repeating run that shrinks well, and random bytes that
    // hardly shrink at all, so the output buffer has to serve both extremes.
    for (const Data &input : {bytes("hello hello hello"), large, *randomDataWithLength(100000)}) {
        const auto deflated = gzipDeflate(input);
        ASSERT_TRUE(deflated);
        ASSERT_GE(deflated->size(), 2u);
        EXPECT_EQ((*deflated)[0], 0x1F);
        EXPECT_EQ((*deflated)[1], 0x8B);
        EXPECT_EQ(gzipInflate(*deflated), input);
        // A gzip stream ends with eight bytes of checksum and length. Dropping five cuts into
        // these while all the compressed data is still there, and the result must be a failure,
        // not the data without its check.
        EXPECT_FALSE(gzipInflate(Bytes(deflated->data(), deflated->size() - 5))) << "truncated";
    }
    // Empty input maps to empty output in both directions, without a gzip header around nothing.
    EXPECT_EQ(gzipDeflate({}), Data{});
    EXPECT_EQ(gzipInflate({}), Data{});
    EXPECT_FALSE(gzipInflate(bytes("not a compressed stream")));

    // A zlib stream is accepted too, including one that inflates to far more than its size.
    const Data zeros(200000, 0);
    Data zlibStream(compressBound(zeros.size()));
    // compress2 takes the buffer size in this variable and replaces it with the length written.
    // The buffer has the worst-case size from compressBound and is then cut to that length.
    uLongf zlibLength = zlibStream.size();
    ASSERT_EQ(compress2(zlibStream.data(), &zlibLength, zeros.data(), zeros.size(), 9), Z_OK);
    zlibStream.resize(zlibLength);
    EXPECT_EQ(gzipInflate(zlibStream), zeros);
}

TEST(Encryption, RandomBytes)
{
    // A negative length is an error and gives nothing, while zero is a valid request for empty
    // data.
    EXPECT_FALSE(randomDataWithLength(-1));
    EXPECT_EQ(randomDataWithLength(0), Data{});
    const auto a = randomDataWithLength(32);
    const auto b = randomDataWithLength(32);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->size(), 32u);
    EXPECT_NE(*a, *b);
}

TEST(Encryption, HexAndDigests)
{
    EXPECT_EQ(hexString(Data{0x00, 0xAB, 0x0F, 0xF0}), "00AB0FF0");
    EXPECT_EQ(hexString({}), "");
    struct Case {
        std::string input, md5;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"The quick brown fox jumps over the lazy dog", "9e107d9d372bb6826bd81d3542a419d6"},
    };
    for (const auto &c : cases) {
        // MD5HexDigest hashes its input, whereas MD5StringValue only writes out a digest that has
        // already been made. The two have to agree when MD5Digest supplies it.
        EXPECT_EQ(MD5HexDigest(bytes(c.input)), c.md5);
        EXPECT_EQ(MD5StringValue(MD5Digest(bytes(c.input))), c.md5);
    }
    const Data sixteen = fromHex("000102030405060708090a0b0c0d0eff");
    EXPECT_EQ(MD5StringValue(sixteen), "000102030405060708090a0b0c0d0eff"); // the bytes, not their digest
    // Only exactly 16 bytes are accepted as a digest; one fewer or one more gives nothing.
    EXPECT_FALSE(MD5StringValue(Bytes(sixteen.data(), 15)));
    Data seventeen = sixteen;
    seventeen.push_back(0);
    EXPECT_FALSE(MD5StringValue(seventeen));
}

TEST(ContainerPassphrases, DefaultsAndConfiguredValues)
{
    using namespace ContainerPassphrases;
    for (auto p : {gameArchiveDefault, sessionDefault, identityDefault, cookieBackupDefault})
        EXPECT_EQ(p.size(), 28u);
    EXPECT_EQ(passphraseForKey(sessionKey), sessionDefault);
    EXPECT_EQ(passphraseForKey("unknown"), "");
    // The provider is asked before the defaults. Both nullopt and an empty string fall back to the
    // default for the key, and a key without a default gives an empty passphrase.
    setProvider([](std::string_view key) -> std::optional<std::string> {
        if (key == identityKey)
            return "configured identity passphrase";
        if (key == sessionKey)
            return ""; // an empty setting keeps the default
        return std::nullopt;
    });
    EXPECT_EQ(passphraseForKey(identityKey), "configured identity passphrase");
    EXPECT_EQ(passphraseForKey(sessionKey), sessionDefault);
    EXPECT_EQ(passphraseForKey(cookieBackupKey), cookieBackupDefault);
    // The provider is global, so it is taken out again; later lookups in the same process then
    // return the defaults.
    setProvider(nullptr);
    EXPECT_EQ(passphraseForKey(identityKey), identityDefault);
}
