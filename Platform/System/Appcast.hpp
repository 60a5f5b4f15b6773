#pragma once
// An RSS appcast: the items of an update feed. Fields of our own live in the "ovl:"
// namespace: on the enclosure the version, short version and Ed25519 signature; inside the
// item the CPU type, the beta and English-required flags and the minimum WebKit version.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct AppcastItem {
    std::string title;
    std::string version; // "CFBundleVersion" of the update
    std::string shortVersion;
    std::string url; // of the archive
    std::uint64_t length = 0;
    // The length attribute's text when it is no byte count ("-1", "1e9", too many digits).
    std::string unreadableLength;
    std::string edSignature; // base64
    std::string cpuType;
    bool beta = false;
    bool englishRequired = false;
    std::string minimumWebKitVersion;

    // The empty item stands for "no item": it has no version.
    bool isEmpty() const { return version.empty(); }
};

struct Appcast {
    std::vector<AppcastItem> items;

    // Items without an enclosure URL or version are left out. Nullopt with the error
    // filled when the text is no RSS document.
    static std::optional<Appcast> parse(std::string_view xml, Error *error = nullptr);
};

} // namespace Platform
