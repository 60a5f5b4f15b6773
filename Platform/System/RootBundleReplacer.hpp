#pragma once
// What orvelle-replace does with an administrator's rights at one of a few fixed
// destinations, trusting nothing of the user's:
// - copy: puts a copy of a bundle of the user's there, read with her rights only (what she
//   cannot read is refused), no link followed on the way to it or inside it; the copy must
//   be the application (its identifier), and none of its links may lead out of it;
// - update: takes only the signed archive of an update from the user. It is copied where
//   only root writes, its signature checked there against the key of the installed copy
//   (which must be root's), unpacked there with every unsafe entry refused, and must hold
//   the installed copy's identifier at the announced version, newer than the installed one.
// Whatever lands belongs to root, with no set-uid, set-gid or group/other write bits, and
// never more than a bundle may hold. It is made in a hidden sibling of the destination and
// exchanged with it in one rename, so the destination is whole at every moment; what an
// interrupted run left beside it goes at the next run, but for the copy an update replaced,
// which that run keeps as "<destination>.previous".

#include "Platform/Core/Error.hpp"
#include "Platform/System/CallerFileAccess.hpp"
#include "Platform/System/UpdateInstaller.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The most root copies from the user: an update's archive, and a bundle's files.
struct RootBundleLimits {
    std::uint64_t archiveBytes = UpdateInstaller::maximumArchiveBytes;
    std::uint64_t bundleBytes = UpdateInstaller::maximumBundleBytes;
};

class RootBundleReplacer {
  public:
    static constexpr const char *domain = "RootBundleReplacer";

    struct SignedArchive {
        std::string path;      // the user's file
        std::string version;   // the version the update announced
        std::string signature; // base64 Ed25519 over the archive's bytes
    };
    using Limits = RootBundleLimits;
    // -1, 0, 1 as a is older, the same, newer than b.
    using VersionOrder = std::function<int(std::string_view a, std::string_view b)>;

    // `identifier`: the application's, which a copied bundle must carry.
    RootBundleReplacer(std::vector<std::string> allowedDestinations, std::string identifier,
                       CallerFileAccess caller, VersionOrder compareVersions, Limits limits = {});

    // The copy becomes the destination; what was there is deleted.
    std::optional<Error> copy(const std::string &source, const std::string &destination) const;
    // The update becomes the destination; what was there is kept as "<destination>.previous".
    std::optional<Error> update(const SignedArchive &archive, const std::string &destination) const;

  private:
    std::vector<std::string> allowed_;
    std::string identifier_;
    CallerFileAccess caller_;
    VersionOrder compareVersions_;
    Limits limits_;
};

} // namespace Platform
