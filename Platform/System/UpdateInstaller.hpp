#pragma once
// Turns a downloaded update archive into the installed bundle: checks its Ed25519 signature
// over the exact bytes before anything is unpacked, unpacks it with every unsafe entry
// refused, requires our identifier and the promised, newer version, then swaps it in by
// rename. Until the swap nothing touches the installed copy; a failure leaves it as it was.
// Blocking: runs on a worker thread.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Appcast.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UpdateInstaller {
  public:
    // The most an update's archive may bring, and the most its bundle may unpack to.
    static constexpr std::uint64_t maximumArchiveBytes = 256u << 20;
    static constexpr std::uint64_t maximumBundleBytes = 1u << 30;

    // An update that passed every check: its unpacked bundle, and what it was judged by.
    struct PreparedUpdate {
        std::string bundlePath;
        std::string archivePath;
        std::string version;   // the announced one, which the bundle carries
        std::string signature; // base64 Ed25519 over the archive's bytes
    };

    struct Host {
        std::string bundlePath; // the installed bundle that is replaced
        std::string identifier;
        std::string version;
        std::string publicKeyBase64;
        // -1, 0, 1 as a is older, the same, newer than b.
        std::function<int(std::string_view a, std::string_view b)> compareVersions;
        // Where the user cannot write the installed bundle's folder, the update goes in with
        // an administrator's rights: the signed archive is handed over, to be checked again
        // where only root writes. Empty: such a folder fails the install.
        std::function<std::optional<Error>(const PreparedUpdate &update, const std::string &installed)>
            privilegedSwap;
        std::uint64_t maximumUnpackedBytes = maximumBundleBytes;
    };

    // Folder of the old copy after a swap: "<bundle>.previous" beside it.
    static std::string previousCopyPath(const std::string &bundlePath);
    // A private (0700) folder for the download and unpacking: beside the installed bundle, or
    // in the user's cache when the user cannot write there.
    static std::optional<std::string> makeWorkFolder(const std::string &bundlePath, Error *error = nullptr);

    // Signature, unpacking and checks; the unpacked bundle lies inside workFolder.
    static std::optional<PreparedUpdate> prepare(const std::string &archivePath, const AppcastItem &item,
                                                 const Host &host, const std::string &workFolder,
                                                 Error *error);
    // The installed bundle becomes "<bundle>.previous" and the new one takes its place.
    static std::optional<Error> swap(const PreparedUpdate &update, const Host &host);
    // Deletes the copy an earlier update left, once the new copy runs.
    static void removePreviousCopy(const std::string &bundlePath);
};

} // namespace Platform
