#pragma once
// Puts a copy of a bundle folder in place without ever leaving a half-copied bundle there:
// the copy goes into a hidden sibling first and is renamed into place; a bundle already at
// the destination is set aside for the rename and removed afterwards. A failed copy leaves
// the destination as it was.

#include "Platform/Core/Error.hpp"

#include <optional>
#include <string>

namespace Platform {

class BundleCopier {
  public:
    static constexpr const char *domain = "BundleCopier";

    static std::optional<Error> copyIntoPlace(const std::string &source, const std::string &destination);
};

} // namespace Platform
