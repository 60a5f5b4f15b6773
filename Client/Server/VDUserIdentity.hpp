#pragma once
// This machine's identity of the client's own: a GUID made once and kept in the private file
// "useridentity.ovl" of the hidden folder, with the machine's model and serial number of the
// time it was made. When the file meets another machine a new GUID is made. Every problem of
// loading and saving becomes a bit of the reason mask, which is sent with the hardware specs.
// Main thread only.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

inline constexpr const char *VDUserIdentityFileName = "useridentity.ovl";

namespace VDUserIdentityReason {
inline constexpr std::uint64_t NoData = 0x1;
inline constexpr std::uint64_t FileMissing = 0x2;
inline constexpr std::uint64_t FileUnreadable = 0x4;
inline constexpr std::uint64_t PathNotWritable = 0x8;
inline constexpr std::uint64_t ModelChanged = 0x40;
inline constexpr std::uint64_t SerialChanged = 0x80;
inline constexpr std::uint64_t ModelEmpty = 0x100;
inline constexpr std::uint64_t SerialEmpty = 0x200;
inline constexpr std::uint64_t PlatformUUIDEmpty = 0x400;
inline constexpr std::uint64_t ContainerFailed = 0x1000;
inline constexpr std::uint64_t WrapFailed = 0x2000;
inline constexpr std::uint64_t ArchiveFailed = 0x4000;
inline constexpr std::uint64_t UnarchiveFailed = 0x8000;
inline constexpr std::uint64_t WriteFailed = 0x10000;
} // namespace VDUserIdentityReason

class VDUserIdentity {
  public:
    struct Configuration {
        // The hidden folder; default: the identity folders' answer.
        std::function<std::filesystem::path()> folder;
        // Default: the system probes (DMI product name, serial, UUID with their fallbacks).
        std::function<std::optional<std::string>()> hardwareModel;
        std::function<std::optional<std::string>()> platformSerialNumber;
        std::function<std::optional<std::string>()> platformUUID;
        // Default: a random (version 4) UUID in upper case.
        std::function<std::optional<std::string>()> newUUID;
    };

    std::string GUID;
    std::string model;
    std::string serial;

    // The GUID of this machine, settled on the first call of the process.
    static std::string userIdentity();
    // The reason mask so far.
    static std::uint64_t reason();
    // "0x" and the mask in hexadecimal, all 64 bits.
    static std::string reasonText();

    // Drops the settled identity and the mask and uses this configuration from now on
    // (set-up and tests).
    static void configure(Configuration configuration);

    // Writes the identity file from this object, adding reason bits for what fails.
    void saveIdentity() const;

    Platform::Dictionary encodeWithCoder() const;
    // None when a key is missing or not a string.
    static std::optional<VDUserIdentity> initWithCoder(const Platform::Value &archive);
};
