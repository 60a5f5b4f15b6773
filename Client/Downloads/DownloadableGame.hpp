#pragma once
// What the download engine needs of a game record. The game record (VDGame) implements it;
// tests fake it. Main thread only.

#include "Platform/UI/Image.hpp"

#include <cstdint>
#include <functional>
#include <string>

namespace Downloads {

inline constexpr const char *VDStatusDownloadInitialized = "VDStatusDownloadInitialized";
inline constexpr const char *VDStatusDownloadHandshake = "VDStatusDownloadHandshake";
inline constexpr const char *VDStatusDownloadStart = "VDStatusDownloadStart";
inline constexpr const char *VDStatusDownloadStop = "VDStatusDownloadStop";
inline constexpr const char *VDStatusDownloadVerify = "VDStatusDownloadVerify";
inline constexpr const char *VDStatusDownloadFinish = "VDStatusDownloadFinish";
inline constexpr const char *VDStatusDownloadFail = "VDStatusDownloadFail";

class DownloadableGame {
  public:
    virtual ~DownloadableGame() = default;

    virtual std::string productID() const = 0;
    virtual std::string title() const = 0;
    virtual bool isTaggedWithDemo() const = 0;
    // The store's build number text, as the reports send it.
    virtual std::string versionInt() const = 0;
    // The box shot, as the icon of an alert about the game; null while it has none.
    virtual Platform::ImageRef boxshotImage() = 0;

    // Empty when the game has no status.
    virtual std::string status() const = 0;
    virtual void setStatus(const std::string &status) = 0;
    // Clears the status without telling the observers.
    virtual void removeStatus() = 0;

    virtual void setProgressText(const std::string &text) = 0;
    virtual void setProgressFraction(double fraction) = 0;

    virtual std::string md5Checksum() const = 0;
    virtual void setMd5Checksum(const std::string &checksum) = 0;
    virtual void setInstallDir(const std::string &installDir) = 0;
    virtual void setDownloadPath(const std::string &path) = 0;

    // Status observation: the handler runs after every setStatus.
    using ObserverToken = std::uint64_t;
    virtual ObserverToken addStatusObserver(std::function<void()> handler) = 0;
    virtual void removeStatusObserver(ObserverToken token) = 0;
};

} // namespace Downloads
