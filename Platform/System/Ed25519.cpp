/*
 * Signs and verifies byte strings with Ed25519 through OpenSSL, with keys and signatures passed as
 * base64 text. Each operation decodes its inputs, checks their raw lengths, and only then builds
 * OpenSSL objects, which the unique_ptr aliases free on every return path. verifyFile maps a file
 * and passes the bytes to verify, so both apply the same checks. Keys from generateKeyPair are in
 * the form that sign and verify accept.
 */
#include "Platform/System/Ed25519.hpp"

#include <fcntl.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Platform::Ed25519 {

namespace {

using KeyPointer = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPointer = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

constexpr std::size_t keyLength = 32;
constexpr std::size_t signatureLength = 64;

const unsigned char *bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

std::string base64Encode(std::string_view data)
{
    // Every started group of three bytes becomes four characters, plus one for the NUL that
    // EVP_EncodeBlock appends. Five bytes need 8 + 1; the resize then drops the NUL.
    std::string out(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes(data),
                                        static_cast<int>(data.size()));
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// Spaces, tabs and line breaks are skipped, so wrapped text decodes too. What remains must be a
// non-empty multiple of four characters, which also makes the look at the last two characters
// valid.
std::optional<std::string> base64Decode(const std::string &text)
{
    std::string clean;
    for (char c : text)
        if (c != ' ' && c != '\n' && c != '\r' && c != '\t')
            clean.push_back(c);
    if (clean.empty() || clean.size() % 4 != 0)
        return std::nullopt;
    std::string out(clean.size() / 4 * 3, '\0');
    const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char *>(out.data()), bytes(clean),
                                        static_cast<int>(clean.size()));
    if (written < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t padding = 0;
    // "QUI=" decodes to three bytes, one of them from padding, so the result is cut to the two
    // bytes "AB".
    if (clean.back() == '=')
        padding = clean[clean.size() - 2] == '=' ? 2 : 1;
    out.resize(static_cast<std::size_t>(written) - padding);
    return out;
}

bool verify(std::string_view message, const std::string &signatureBase64, const std::string &publicKeyBase64)
{
    const auto key = base64Decode(publicKeyBase64);
    const auto signature = base64Decode(signatureBase64);
    // Lengths are compared after decoding, so text that is valid base64 but of the wrong size is
    // refused before OpenSSL sees it.
    if (!key || key->size() != keyLength || !signature || signature->size() != signatureLength)
        return false;
    KeyPointer publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(*key), key->size()),
                         &EVP_PKEY_free);
    ContextPointer context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!publicKey || !context)
        return false;
    // No digest is named because Ed25519 does its own hashing; OpenSSL requires null here.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a valid signature. Other results, including negative error codes, must count as
    // failure.
    return EVP_DigestVerify(context.get(), bytes(*signature), signature->size(), bytes(message),
                            message.size()) == 1;
}

bool verifyFile(const std::string &path, const std::string &signatureBase64, const std::string &publicKeyBase64)
{
    // Ed25519 hashes its message in one call (OpenSSL has no streaming form of it), so the
    // file is handed over mapped rather than read into memory.
    const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat info {};
    // Directories, pipes and devices are refused: the size reported by fstat is used as the
    // mapping length, which suits regular files.
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);
        return false;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    // mmap rejects a zero length, so an empty file is verified as the empty message.
    if (size == 0) {
        close(descriptor);
        return verify({}, signatureBase64, publicKeyBase64);
    }
    void *mapping = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, descriptor, 0);
    // The mapping stays valid after its descriptor is closed.
    close(descriptor);
    if (mapping == MAP_FAILED)
        return false;
    madvise(mapping, size, MADV_SEQUENTIAL);
    const bool valid = verify(std::string_view(static_cast<const char *>(mapping), size), signatureBase64,
                              publicKeyBase64);
    munmap(mapping, size);
    return valid;
}

std::optional<KeyPair> generateKeyPair()
{
    EVP_PKEY *raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1)
        return std::nullopt;
    // Takes ownership of the key made above, so the early return below frees it too.
    KeyPointer key(raw, &EVP_PKEY_free);
    std::string privateBytes(keyLength, '\0');
    std::string publicBytes(keyLength, '\0');
    // Both lengths go in as buffer capacity and come back as the number of bytes written.
    std::size_t privateLength = keyLength;
    std::size_t publicLength = keyLength;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char *>(privateBytes.data()),
                                     &privateLength) != 1 ||
        EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char *>(publicBytes.data()),
                                    &publicLength) != 1)
        return std::nullopt;
    return KeyPair{base64Encode(privateBytes), base64Encode(publicBytes)};
}

// The private key is the 32-byte seed, from which OpenSSL derives the rest. Signing is
// deterministic: the same key and message give the same signature. Nullopt covers a malformed key
// as well as an OpenSSL failure.
std::optional<std::string> sign(std::string_view message, const std::string &privateKeyBase64)
{
    const auto seed = base64Decode(privateKeyBase64);
    if (!seed || seed->size() != keyLength)
        return std::nullopt;
    KeyPointer key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(*seed), seed->size()),
                   &EVP_PKEY_free);
    ContextPointer context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return std::nullopt;
    std::string signature(signatureLength, '\0');
    // Passed in as the room available and set by EVP_DigestSign to the actual signature length.
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                       bytes(message), message.size()) != 1)
        return std::nullopt;
    signature.resize(length);
    return base64Encode(signature);
}

} // namespace Platform::Ed25519
