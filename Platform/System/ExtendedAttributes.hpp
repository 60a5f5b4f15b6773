#pragma once
// Extended attributes of a file, always addressed without following a final symbolic link.
// A file system without attribute support behaves as one where the attribute is absent.

#include "Platform/Core/Error.hpp"
#include "Platform/Core/Value.hpp"

#include <optional>
#include <string>
#include <vector>

namespace Platform {

class ExtendedAttributes {
  public:
    // Unprivileged processes may only use the "user." namespace on Linux.
    static constexpr const char *quarantineName = "user.com.apple.quarantine";
    static constexpr const char *domain = "ExtendedAttributes";

    // The attribute's value; nullopt when it is absent or the call fails (error set then,
    // but not for a plain absence).
    static std::optional<Data> get(const std::string &path, const std::string &name, Error *error = nullptr);
    static bool has(const std::string &path, const std::string &name);

    static bool set(const std::string &path, const std::string &name, const Data &value,
                    Error *error = nullptr);

    // True when the attribute is gone afterwards, also when it was never there.
    static bool remove(const std::string &path, const std::string &name, Error *error = nullptr);

    // Names of the item's attributes; empty when it has none or the call fails.
    static std::vector<std::string> list(const std::string &path, Error *error = nullptr);

    // Removes the attribute from root and every item below it on root's mount, links not
    // followed (TreeWalk). The walk always goes to the end; the answer is false when any
    // removal failed, with the first failure in error.
    static bool removeRecursively(const std::string &root, const std::string &name, Error *error = nullptr);
};

} // namespace Platform
