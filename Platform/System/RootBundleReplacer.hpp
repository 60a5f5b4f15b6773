#pragma once
// What orvelle-replace does with an administrator's rights: puts a copy of the user's bundle
// at one of a few fixed destinations. Nothing of the user's tree is trusted: the destination
// must be one the program was built with, no link is followed on the way to it or inside the
// copied tree, and the copy belongs to whoever runs this (root) with no set-uid, set-gid or
// group/other write bits. The copy is made in a hidden sibling and exchanged with the
// destination in one rename, so the destination is whole at every moment.

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

class RootBundleReplacer {
  public:
    static constexpr const char *domain = "RootBundleReplacer";
    enum class Mode {
        Copy, // the copy becomes the destination; what was there is deleted
        Swap, // the same, and what was there is kept as "<destination>.previous"
    };

    explicit RootBundleReplacer(std::vector<std::string> allowedDestinations);

    std::optional<Error> replace(Mode mode, const std::string &source, const std::string &destination) const;

  private:
    std::vector<std::string> allowed_;
};

} // namespace Platform
