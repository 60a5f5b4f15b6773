#pragma once
// Ed25519 signatures (OpenSSL EVP) over exact bytes; keys and signatures travel as base64
// of their raw bytes (32-byte keys, 64-byte signatures).

#include <optional>
#include <string>
#include <string_view>

namespace Platform::Ed25519 {

struct KeyPair {
    std::string privateKeyBase64;
    std::string publicKeyBase64;
};

// False for a malformed key or signature as much as for a wrong one.
bool verify(std::string_view message, const std::string &signatureBase64, const std::string &publicKeyBase64);
// The same over a file's bytes, read through a read-only mapping: the hash walks the file from
// disk and the kernel may drop each page behind it, so no copy of the file is held. False when
// the file cannot be read.
bool verifyFile(const std::string &path, const std::string &signatureBase64, const std::string &publicKeyBase64);

// For the build's signing tool and for tests: the key never ships with a program.
std::optional<KeyPair> generateKeyPair();
std::optional<std::string> sign(std::string_view message, const std::string &privateKeyBase64);

std::string base64Encode(std::string_view bytes);
// Nullopt for text that is not base64.
std::optional<std::string> base64Decode(const std::string &text);

} // namespace Platform::Ed25519
