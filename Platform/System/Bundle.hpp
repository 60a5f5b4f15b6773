#pragma once
// An application bundle folder ("Name.app"): Contents/Info.plist, Contents/MacOS/<executable>,
// Contents/Resources.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Platform {

class Bundle {
  public:
    // A bundle for an existing folder; nullopt when the path is not a folder. A bundle
    // without a readable Info.plist has an empty information dictionary.
    static std::optional<Bundle> open(const std::string &path);
    // For judging which application a folder holds where root acts on it: an Info.plist that
    // cannot be read, is over maximumInfoBytes or names a key twice is an error.
    static Result<Bundle> openStrictly(const std::string &path);
    static constexpr std::uint64_t maximumInfoBytes = 1u << 20;

    // The bundle that holds the running program (.../X.app/Contents/MacOS/x), or nullptr
    // when the program was not started from a bundle.
    static std::shared_ptr<const Bundle> mainBundle();
    // Replaces the main bundle (tests, tools); nullptr means "not run from a bundle".
    static void setMainBundle(std::shared_ptr<const Bundle> bundle);
    // The bundle folder of an executable inside Contents/MacOS of a "*.app" folder.
    static std::optional<std::string> bundlePathForExecutable(const std::string &executablePath);

    const std::string &path() const { return path_; }
    const Dictionary &infoDictionary() const { return info_; }

    std::optional<std::string> identifier() const { return stringForKey("CFBundleIdentifier"); }
    std::optional<std::string> executableName() const { return stringForKey("CFBundleExecutable"); }
    std::optional<std::string> shortVersion() const { return stringForKey("CFBundleShortVersionString"); }
    std::optional<std::string> version() const { return stringForKey("CFBundleVersion"); }
    std::optional<std::string> minimumSystemVersion() const { return stringForKey("LSMinimumSystemVersion"); }
    // A string value, or the decimal text of a number; nullopt for absent keys and other types.
    std::optional<std::string> stringForKey(const std::string &key) const;

    std::string contentsPath() const { return path_ + "/Contents"; }
    std::string infoPlistPath() const { return contentsPath() + "/Info.plist"; }
    std::string resourcesPath() const { return contentsPath() + "/Resources"; }
    // Contents/MacOS/<CFBundleExecutable>; nullopt without a usable executable name.
    std::optional<std::string> executablePath() const;

  private:
    Bundle(std::string path, Dictionary info) : path_(std::move(path)), info_(std::move(info)) {}

    std::string path_;
    Dictionary info_;
};

} // namespace Platform
