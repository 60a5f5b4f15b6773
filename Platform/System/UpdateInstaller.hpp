#pragma once
// Turns a downloaded update archive into the installed bundle: checks its Ed25519 signature
// over the exact bytes before anything is unpacked, unpacks it with every unsafe entry
// refused, requires our identifier and the promised, newer version, then swaps it in by
// rename. Until the swap nothing touches the installed copy; a failure leaves it as it was.
// Blocking: runs on a worker thread.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Appcast.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Platform {

class UpdateInstaller {
  public:
    struct Host {
        std::string bundlePath; // the installed bundle that is replaced
        std::string identifier;
        std::string version;
        std::string publicKeyBase64;
        // -1, 0, 1 as a is older, the same, newer than b.
        std::function<int(std::string_view a, std::string_view b)> compareVersions;
        // Swaps through an administrator's rights when the folder is not writable; empty:
        // such a folder fails the install.
        std::function<std::optional<Error>(const std::string &newBundle, const std::string &installed)>
            privilegedSwap;
    };

    // Folder of the old copy after a swap: "<bundle>.previous" beside it.
    static std::string previousCopyPath(const std::string &bundlePath);
    // A private (0700) folder for the download and unpacking: beside the installed bundle, or
    // in the user's cache when the user cannot write there.
    static std::optional<std::string> makeWorkFolder(const std::string &bundlePath, Error *error = nullptr);

    // Signature, unpacking and checks; the path of the unpacked bundle inside workFolder.
    static std::optional<std::string> prepare(const std::string &archivePath, const AppcastItem &item,
                                              const Host &host, const std::string &workFolder, Error *error);
    // The installed bundle becomes "<bundle>.previous" and the new one takes its place.
    static std::optional<Error> swap(const std::string &newBundlePath, const Host &host);
    // Deletes the copy an earlier update left, once the new copy runs.
    static void removePreviousCopy(const std::string &bundlePath);
};

} // namespace Platform
