#pragma once
// Finds application bundles by bundle identifier in a list of folders (the install folder,
// ~/Applications, the system applications folder), set by the caller.

#include <optional>
#include <string>
#include <vector>

namespace Platform {

class AppRegistry {
  public:
    // Bundles lie at most maxDepth folder levels below a root (1: directly in it).
    explicit AppRegistry(std::vector<std::string> roots, int maxDepth = 5);

    // Every "*.app" folder whose Contents/Info.plist has this CFBundleIdentifier, in root
    // order, each bundle once. Bundles in a Trash and bundles inside bundles are not counted.
    std::vector<std::string> bundlePathsForIdentifier(const std::string &identifier) const;
    std::optional<std::string> bundlePathForIdentifier(const std::string &identifier) const;

    const std::vector<std::string> &roots() const { return roots_; }

  private:
    std::vector<std::string> roots_;
    int maxDepth_;
};

} // namespace Platform
