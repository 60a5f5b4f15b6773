#pragma once
// What installation and play need of a game record. The library's game record (VDGame)
// implements it; tests supply their own. Paths and texts are plain strings, empty meaning
// "none". Names and types follow the record's own members wherever they meet.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class VDInstallGame {
public:
    virtual ~VDInstallGame() = default;

    // Identity and kind.
    virtual std::string title() const = 0;
    virtual std::string productID() const = 0;
    virtual bool isTaggedWith(const std::string &tag) const = 0;
    virtual std::string searchBundleID() const = 0;
    virtual std::string bundleID() const = 0;
    virtual void setBundleID(const std::string &identifier) = 0;
    virtual std::string steamID() const = 0;
    virtual std::string boxshot() const = 0;
    virtual std::string localGameIcon() const = 0;
    virtual bool isSelfInstaller() const = 0;
    virtual bool isSelfInstalledGame() const = 0;
    virtual void changeSelfInstallerAppType() = 0;
    virtual void revertSelfInstallerAppType() = 0;
    virtual bool isMultipleBinary() const = 0;
    // The record's multipleBinaryArray: one dictionary per application ("VDMultiAppPath",
    // "VDMultiAppIcon").
    virtual std::vector<Platform::Dictionary> multipleBinaryEntries() const = 0;
    virtual void setMultipleBinaryEntries(std::vector<Platform::Dictionary> entries) = 0;

    // Status ("VDStatus..." strings, empty for none).
    virtual std::string status() const = 0;
    virtual void setStatus(const std::string &status) = 0;

    // Install state.
    // The installed application, resolved from its file identity first, so a moved
    // application is still found; setting it stores the identity and the path.
    virtual std::string appURL() const = 0;
    virtual void setAppURL(const std::string &path) = 0;
    virtual std::string folderPath() const = 0;
    virtual void setFolderPath(const std::string &path) = 0;
    virtual std::string downloadPath() const = 0;
    virtual void setDownloadPath(const std::string &path) = 0;
    virtual std::string installDir() const = 0;
    virtual std::string mountPoint() const = 0;
    virtual void setMountPoint(const std::string &path) = 0;
    virtual void setAllocatedSizeOnDisk(std::optional<std::uint64_t> bytes) = 0;

    // Progress.
    virtual void setProgressText(const std::string &text) = 0;
    // 0 to 1; the record shows it in percent.
    virtual void setProgressFraction(double fraction) = 0;
    virtual void setProgressBarVisible(bool visible) = 0;

    // Versions. Build numbers are the store's text; a non-empty updateVersionInt means an
    // update is available.
    virtual std::string versionInt() const = 0;
    virtual void setVersionInt(const std::string &version) = 0;
    virtual std::string versionString() const = 0;
    virtual void setVersionString(const std::string &version) = 0;
    virtual std::string updateVersionInt() const = 0;
    virtual void setUpdateVersionInt(const std::string &version) = 0;
    virtual std::string updateVersionString() const = 0;
    virtual void setUpdateVersionString(const std::string &version) = 0;

    // Marks that are not archived.
    virtual bool needsReinstallFromCloud() const = 0;
    virtual void setNeedsReinstallFromCloud(bool value) = 0;
    virtual bool needsReinstallFromDMG() const = 0;
    virtual void setNeedsReinstallFromDMG(bool value) = 0;
    virtual void setLaunched(bool launched) = 0; // the record's mLaunched

    // Tests on the status and tags.
    bool isReady() const { return status() == "VDStatusGameReady" || status() == "VDStatusDemoReady"; }
    bool isGameReady() const { return status() == "VDStatusGameReady"; }
    bool isInstallBegin() const { return status() == "VDStatusInstallBegin"; }
    bool isMissing() const { return status() == "VDStatusMissing"; }
    bool isInstalling() const
    {
        const auto s = status();
        return s.rfind("VDStatusInstall", 0) == 0 && !(s.size() >= 4 && s.compare(s.size() - 4, 4, "Fail") == 0);
    }
    bool isLocalGame() const { return isTaggedWith("local"); }
    bool isTaggedWithDLC() const { return isTaggedWith("dlc"); }
    bool isTaggedWithCPUDisabled() const { return isTaggedWith("cpudisabled"); }
};
