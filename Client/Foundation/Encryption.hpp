#pragma once
// The container of the private files, and small data utilities: gzip, random bytes, hex
// text and MD5.
//
// The container is obfuscation, not encryption: its passphrases ship with the program and
// its scrambling is a word-wise XOR. It keeps casual eyes and tools off the files, nothing
// more; the writers of private files therefore also create them readable by the owner only
// (mode 0600).
//
// Layout: 32-byte magic, version (u32 little-endian, 1), the 32-byte check constant
// scrambled with the passphrase, then the scrambled payload. Always 68 bytes longer than
// the payload.

#include "Platform/Core/Value.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Encryption {

using Bytes = std::span<const std::uint8_t>;
using Digest = std::array<std::uint8_t, 16>;

constexpr std::size_t headerLength = 36;
constexpr std::size_t containerOverhead = 68;

// The format's constants, shared by writer and reader.
std::string_view containerMagic();
std::string_view checkConstant();
const std::array<std::uint8_t, 256> &indexTable();

// A new container holding the bytes; nullopt only when it cannot be allocated.
std::optional<Platform::Data> encryptDataWithKey(Bytes payload, std::string_view passphrase);

// The payload of a container; nullopt for input shorter than 68 bytes or a check block
// that does not match the passphrase (wrong passphrase or damaged file).
std::optional<Platform::Data> decryptDataWithKey(Bytes container, std::string_view passphrase);

// The scrambler: writes `length` bytes to the destination; applying it twice with the same
// passphrase restores the input. Passphrases under 4 UTF-16 units and inputs under 4 bytes
// are copied unchanged. Source and destination may be the same.
void xorDataWithKey(std::string_view passphrase, const std::uint8_t *source, std::uint8_t *destination,
                    std::uint64_t length);

// Whether the bytes start with a container header (at least 36 bytes, magic in place).
bool isEncrypted(Bytes data);
// The header's version when isEncrypted holds, else 0.
std::uint32_t encryptionVersion(Bytes data);

// gzip stream of the bytes (level 1); empty input is returned as it is.
std::optional<Platform::Data> gzipDeflate(Bytes data);
// Inflates a gzip or zlib stream; empty input is returned as it is; nullopt on a stream
// error or a truncated stream.
std::optional<Platform::Data> gzipInflate(Bytes data);

// Bytes from the system's cryptographic random source; nullopt for a negative length or
// when the source fails.
std::optional<Platform::Data> randomDataWithLength(std::int64_t length);

// Upper-case hex, two digits per byte; "" for no bytes.
std::string hexString(Bytes data);

// MD5 of the bytes, fed in pieces of at most 2^30 bytes.
void calculateDigest(Bytes data, Digest &digest);
// Lower-case hex text of a digest.
std::string digestAsString(const Digest &digest);
Platform::Data MD5Digest(Bytes data);
std::string MD5HexDigest(Bytes data);
// The hex text of the bytes when they are exactly 16 long (taken as a digest already).
std::optional<std::string> MD5StringValue(Bytes data);

// Views of text as bytes, for callers holding strings.
inline Bytes bytesOf(std::string_view text)
{
    return {reinterpret_cast<const std::uint8_t *>(text.data()), text.size()};
}

} // namespace Encryption
