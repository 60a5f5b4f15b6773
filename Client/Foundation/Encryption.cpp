/*
 * Scrambles data into a container and restores it, with gzip, random bytes, hex text and MD5 as
 * independent helpers. A container holds the magic, a version, a check block and the payload, in
 * that order. The check block is a known constant scrambled with the passphrase, which lets
 * decryption recognise a wrong passphrase before it touches the payload. Scrambling is an XOR, so
 * the same routine serves both directions.
 */
#include "Client/Foundation/Encryption.hpp"

#include "Platform/Core/Utf16.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace Encryption {

namespace {

// Format constants: changing any of them makes every existing private file unreadable.
constexpr char magic[] = "ORVELLE-SCRAMBLED-CONTAINER-0001";
constexpr char check[] = "kC9#Orvelle/check-block:7fA2mQ1z";
// The array sizes include the terminating null, hence the "- 1". The copies and comparisons below
// use a literal 32 and depend on this.
static_assert(sizeof(magic) - 1 == 32 && sizeof(check) - 1 == 32);
constexpr std::uint32_t currentVersion = 1;

// Indexed by word position modulo 256; xorDataWithKey reduces the entry modulo the number of key
// words to pick one.
constexpr std::array<std::uint8_t, 256> table = {
    0x95, 0x08, 0x28, 0x5D, 0xDA, 0x02, 0x03, 0x9E, 0x75, 0x97, 0xB0, 0x61, 0xA8, 0x8A, 0xDB, 0x64,
    0xB2, 0xE9, 0x04, 0x3B, 0xC9, 0x5E, 0x55, 0xE1, 0xF0, 0x54, 0x60, 0x9C, 0x4F, 0x11, 0xCD, 0x4D,
    0xAC, 0xB1, 0x0D, 0xAD, 0xEB, 0x87, 0x8B, 0x3F, 0x1F, 0x6C, 0x18, 0xF7, 0x1D, 0x4B, 0x62, 0xF4,
    0xE7, 0x05, 0x0B, 0xA6, 0x0C, 0x53, 0xE8, 0x84, 0x07, 0xFD, 0xB3, 0x5C, 0xCC, 0xC1, 0x7A, 0x4A,
    0x8C, 0xCA, 0xAA, 0xF8, 0x00, 0x83, 0x85, 0xFB, 0x91, 0x5F, 0x9B, 0xBD, 0xD0, 0xC6, 0x12, 0xF6,
    0x4E, 0x52, 0x37, 0x0F, 0xB8, 0x71, 0xB7, 0x43, 0x19, 0xBA, 0x82, 0xC5, 0xB4, 0x17, 0x44, 0x93,
    0xCE, 0xDE, 0x3E, 0xF2, 0x76, 0x74, 0x27, 0xCF, 0xA3, 0x40, 0xA4, 0x6F, 0x8E, 0x59, 0xEA, 0x26,
    0x32, 0x67, 0x31, 0x69, 0xA9, 0xFC, 0x2D, 0x35, 0x2B, 0x5A, 0x3D, 0x16, 0x4C, 0xA2, 0xD8, 0xE0,
    0xD6, 0x68, 0x6E, 0x13, 0x0E, 0x2C, 0xBF, 0x7F, 0x45, 0x2F, 0xFE, 0xC2, 0xEF, 0x15, 0xC3, 0xC7,
    0x06, 0xB5, 0x33, 0x0A, 0xD9, 0xA5, 0xD5, 0xB9, 0x47, 0xF3, 0x7C, 0xDC, 0x58, 0x63, 0xB6, 0x51,
    0x20, 0x90, 0xFA, 0x50, 0x21, 0x48, 0xDF, 0xFF, 0xC0, 0x98, 0xE4, 0x14, 0x29, 0x7E, 0x42, 0x80,
    0x01, 0xD4, 0xE5, 0x49, 0x46, 0x65, 0xBE, 0x7B, 0xAE, 0x9F, 0x6D, 0x8D, 0xC4, 0xF5, 0x92, 0x24,
    0xF9, 0xA0, 0xDD, 0x7D, 0xEC, 0xCB, 0x86, 0x25, 0x9D, 0x70, 0x56, 0x3C, 0xAB, 0xBB, 0x9A, 0x94,
    0x09, 0x1B, 0xBC, 0x23, 0x88, 0x30, 0x6A, 0x79, 0x2E, 0x34, 0x6B, 0x3A, 0xD2, 0x99, 0x1A, 0x10,
    0xD7, 0xEE, 0xD1, 0x89, 0x77, 0x78, 0x81, 0x66, 0xAF, 0x22, 0x38, 0xD3, 0x73, 0x5B, 0xE6, 0x8F,
    0xE2, 0x41, 0x1E, 0x96, 0xA1, 0x72, 0x1C, 0xC8, 0xA7, 0x57, 0xED, 0xF1, 0x2A, 0x39, 0xE3, 0x36,
};

// 1 GiB. Feeding MD5 in pieces gives the same digest as a single call.
constexpr std::size_t md5PieceLength = std::size_t(1) << 30;

// memcpy allows any alignment of p. Words are loaded and stored in the same host order, so the XOR
// gives the same bytes on any machine.
std::uint32_t loadWord(const std::uint8_t *p)
{
    std::uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

void storeWord(std::uint8_t *p, std::uint32_t w)
{
    std::memcpy(p, &w, 4);
}

} // namespace

std::string_view containerMagic()
{
    return {magic, 32};
}

std::string_view checkConstant()
{
    return {check, 32};
}

const std::array<std::uint8_t, 256> &indexTable()
{
    return table;
}

void xorDataWithKey(std::string_view passphrase, const std::uint8_t *source, std::uint8_t *destination,
                    std::uint64_t length)
{
    // Whole groups of four UTF-16 units count, and a remainder is ignored: 28 ASCII characters
    // give 7 key words, and so do 30.
    const std::size_t keyWords = Platform::Utf16::length(passphrase) / 4;
    // Input without one full word, or a key without one, is copied unchanged. This also keeps the
    // modulo below from dividing by zero.
    if (length < 4 || keyWords == 0) {
        if (length > 0 && source != destination)
            std::memmove(destination, source, length);
        return;
    }
    // The key word for each table position, so the loop does one look-up per word. Key
    // words are taken from the UTF-8 bytes, which are never fewer than the UTF-16 units.
    std::array<std::uint32_t, 256> keyAtPosition;
    for (std::size_t p = 0; p < 256; ++p)
        keyAtPosition[p] = loadWord(reinterpret_cast<const std::uint8_t *>(passphrase.data()) +
                                    4 * (table[p] % keyWords));
    // Source and destination may be the same buffer, since each word is read before it is written
    // to the same offset. Positions wrap after 256 words, so word 256 uses entry 0 again.
    const std::uint64_t words = length / 4;
    for (std::uint64_t i = 0; i < words; ++i)
        storeWord(destination + 4 * i, loadWord(source + 4 * i) ^ keyAtPosition[i & 0xFF]);
    // The last one to three bytes are copied as they are: a length of 10 gives two words and a
    // tail of 2.
    const std::uint64_t tail = length - words * 4;
    if (tail > 0 && source != destination)
        std::memmove(destination + words * 4, source + words * 4, tail);
}

std::optional<Platform::Data> encryptDataWithKey(Bytes payload, std::string_view passphrase)
{
    Platform::Data out;
    try {
        out.resize(payload.size() + containerOverhead);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    std::memcpy(out.data(), magic, 32);
    // Written byte by byte, lowest first, which matches how encryptionVersion reads it. Only the
    // low byte is filled, so the version has to stay below 256.
    const std::uint8_t version[4] = {currentVersion & 0xFF, 0, 0, 0};
    std::memcpy(out.data() + 32, version, 4);
    xorDataWithKey(passphrase, reinterpret_cast<const std::uint8_t *>(check), out.data() + headerLength, 32);
    // An empty payload still gives a valid container, made of the header and check block alone.
    if (!payload.empty())
        xorDataWithKey(passphrase, payload.data(), out.data() + containerOverhead, payload.size());
    return out;
}

std::optional<Platform::Data> decryptDataWithKey(Bytes container, std::string_view passphrase)
{
    // Keeps the reads below within the container and the later size subtraction from wrapping
    // round.
    if (container.size() < containerOverhead)
        return std::nullopt;
    std::uint8_t checkBlock[32];
    xorDataWithKey(passphrase, container.data() + headerLength, checkBlock, 32);
    // The check block alone decides here; the magic and version are left to isEncrypted and
    // encryptionVersion.
    if (std::memcmp(checkBlock, check, 32) != 0)
        return std::nullopt;
    Platform::Data out;
    try {
        out.resize(container.size() - containerOverhead);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
    if (!out.empty())
        xorDataWithKey(passphrase, container.data() + containerOverhead, out.data(), out.size());
    return out;
}

bool isEncrypted(Bytes data)
{
    return data.size() >= headerLength && std::memcmp(data.data(), magic, 32) == 0;
}

std::uint32_t encryptionVersion(Bytes data)
{
    if (!isEncrypted(data))
        return 0;
    // Reads bytes 32 to 35, which the length test in isEncrypted must cover. The bytes 1, 0, 0, 0
    // give version 1.
    return std::uint32_t(data[32]) | std::uint32_t(data[33]) << 8 | std::uint32_t(data[34]) << 16 |
           std::uint32_t(data[35]) << 24;
}

// zlib counts in 32-bit units: offers the next piece of input that fits when the last one is
// used up, and the free rest of the output buffer.
static void offerBuffers(z_stream &stream, Bytes data, std::size_t &consumed, Platform::Data &out)
{
    // consumed counts bytes handed to zlib, not bytes it has processed; avail_in holds what is
    // still waiting.
    if (stream.avail_in == 0 && consumed < data.size()) {
        const std::size_t piece = std::min<std::size_t>(data.size() - consumed, UINT32_MAX);
        stream.next_in = const_cast<Bytef *>(data.data() + consumed);
        stream.avail_in = static_cast<uInt>(piece);
        consumed += piece;
    }
    // The output pointer is set afresh each time because growing the buffer may move it. total_out
    // is the number of bytes written so far.
    const std::size_t space = std::min<std::size_t>(out.size() - stream.total_out, UINT32_MAX);
    stream.next_out = out.data() + stream.total_out;
    stream.avail_out = static_cast<uInt>(space);
}

std::optional<Platform::Data> gzipDeflate(Bytes data)
{
    // Empty input gives empty output with no gzip header, and gzipInflate mirrors this.
    if (data.empty())
        return Platform::Data(data.begin(), data.end());
    z_stream stream{};
    stream.next_in = const_cast<Bytef *>(data.data());
    stream.avail_in = 0;
    // Level 1 is zlib's fastest compression. 31 is the 15-bit window plus 16, which asks for a
    // gzip wrapper.
    if (deflateInit2(&stream, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    constexpr std::size_t step = 16384;
    Platform::Data out(step);
    std::size_t consumed = 0;
    int result = Z_OK;
    do {
        if (stream.total_out >= out.size())
            out.resize(out.size() + step);
        offerBuffers(stream, data, consumed, out);
        // Z_FINISH may be passed only once the last input has been offered. deflate then returns
        // Z_OK while it needs more room and Z_STREAM_END when the trailer is written, which ends
        // the loop.
        result = deflate(&stream, consumed == data.size() ? Z_FINISH : Z_NO_FLUSH);
    } while (result == Z_OK);
    const bool ok = result == Z_STREAM_END;
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<Platform::Data> gzipInflate(Bytes data)
{
    if (data.empty())
        return Platform::Data(data.begin(), data.end());
    // At least 1, or one byte of input would give a step of 0 and a full buffer could never grow.
    // An input of 1,000 bytes starts with 1,500 and grows by 500.
    const std::size_t step = std::max<std::size_t>(data.size() / 2, 1);
    Platform::Data out(data.size() + data.size() / 2);
    z_stream stream{};
    stream.next_in = const_cast<Bytef *>(data.data());
    stream.avail_in = 0;
    // 47 is the 15-bit window plus 32, which makes zlib detect a gzip or zlib header by itself.
    if (inflateInit2(&stream, 47) != Z_OK)
        return std::nullopt;
    std::size_t consumed = 0;
    bool done = false;
    bool failed = false;
    while (!done && !failed) {
        if (stream.total_out >= out.size())
            out.resize(out.size() + step);
        offerBuffers(stream, data, consumed, out);
        // Truncated input ends in Z_BUF_ERROR once no progress is possible, so the loop stops and
        // the caller gets nullopt rather than partial data.
        const int result = inflate(&stream, Z_SYNC_FLUSH);
        if (result == Z_STREAM_END)
            done = true;
        else if (result != Z_OK)
            failed = true;
    }
    const std::size_t produced = stream.total_out;
    if (inflateEnd(&stream) != Z_OK || !done)
        return std::nullopt;
    out.resize(produced);
    return out;
}

std::optional<Platform::Data> randomDataWithLength(std::int64_t length)
{
    if (length < 0)
        return std::nullopt;
    Platform::Data out;
    try {
        // A length beyond what the container can hold throws length_error and one beyond memory
        // bad_alloc; the handler takes both. A length of 0 gives empty data, not nullopt.
        out.resize(static_cast<std::size_t>(length));
    } catch (const std::exception &) {
        return std::nullopt;
    }
    std::size_t filled = 0;
    while (filled < out.size()) {
        // RAND_bytes takes its count as an int, so longer requests are filled in pieces.
        const std::size_t piece = std::min<std::size_t>(out.size() - filled, INT32_MAX);
        if (RAND_bytes(out.data() + filled, static_cast<int>(piece)) != 1)
            return std::nullopt;
        filled += piece;
    }
    return out;
}

// Upper-case digits, two per byte, so 0x3F becomes "3F"; digestAsString writes lower case.
std::string hexString(Bytes data)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text(data.size() * 2, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return text;
}

void calculateDigest(Bytes data, Digest &digest)
{
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    unsigned int written = 0;
    // Once ok is false the later steps are skipped, and the context is freed on leaving either
    // way. Empty data skips the loop and gets the regular MD5 of no bytes.
    bool ok = context && EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) == 1;
    for (std::size_t offset = 0; ok && offset < data.size(); offset += md5PieceLength) {
        const std::size_t piece = std::min(md5PieceLength, data.size() - offset);
        ok = EVP_DigestUpdate(context.get(), data.data() + offset, piece) == 1;
    }
    ok = ok && EVP_DigestFinal_ex(context.get(), digest.data(), &written) == 1 && written == digest.size();
    // Without a working MD5 (a crypto library that refuses it) no digest can match: answer
    // zeros rather than uninitialised bytes.
    if (!ok)
        digest.fill(0);
}

std::string digestAsString(const Digest &digest)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text(32, '\0');
    for (std::size_t i = 0; i < digest.size(); ++i) {
        text[2 * i] = digits[digest[i] >> 4];
        text[2 * i + 1] = digits[digest[i] & 0x0F];
    }
    return text;
}

Platform::Data MD5Digest(Bytes data)
{
    Digest digest;
    calculateDigest(data, digest);
    return {digest.begin(), digest.end()};
}

std::string MD5HexDigest(Bytes data)
{
    Digest digest;
    calculateDigest(data, digest);
    return digestAsString(digest);
}

std::optional<std::string> MD5StringValue(Bytes data)
{
    // The data is taken as a finished digest and only formatted, not hashed, so any length other
    // than 16 is refused.
    if (data.size() != 16)
        return std::nullopt;
    Digest digest;
    std::copy(data.begin(), data.end(), digest.begin());
    return digestAsString(digest);
}

} // namespace Encryption
