#pragma once
// The two views other subsystems take of a game record: VDInstallGame (installation and
// play) and Downloads::DownloadableGame (the download engine). VDGame derives from this
// class, so a record converts to either view as the same object and the managers, which
// compare records by identity, see one game.
//
// Members that the record already has with the same signature (status, title, tags, the
// self-installer kinds, the fraction progress setter, ...) are the record's own. The ones
// here take the seams' plain strings and values where the record takes property values;
// they are implemented in VDGame+Seams.cpp. The record's own setters hide these names, so
// code that holds a VDGame keeps calling the record's members unchanged.

#include "Client/Downloads/DownloadableGame.hpp"
#include "Client/Install/VDInstallGame.hpp"

class VDGame;

class VDGameSeams : public VDInstallGame, public Downloads::DownloadableGame {
public:
    // Shared by both views. An empty text stores "none".
    void setStatus(const std::string &status) override;
    void setProgressText(const std::string &text) override;
    void setDownloadPath(const std::string &path) override;

    // Installation and play.
    void setBundleID(const std::string &identifier) override;
    std::vector<Platform::Dictionary> multipleBinaryEntries() const override;
    void setMultipleBinaryEntries(std::vector<Platform::Dictionary> entries) override;
    std::string appURL() const override;
    void setAppURL(const std::string &path) override;
    void setFolderPath(const std::string &path) override;
    void setMountPoint(const std::string &path) override;
    void setAllocatedSizeOnDisk(std::optional<std::uint64_t> bytes) override;
    void setVersionInt(const std::string &version) override;
    void setVersionString(const std::string &version) override;
    void setUpdateVersionInt(const std::string &version) override;
    void setUpdateVersionString(const std::string &version) override;

    // Downloads.
    void setMd5Checksum(const std::string &checksum) override;
    void setInstallDir(const std::string &installDir) override;
    ObserverToken addStatusObserver(std::function<void()> handler) override;
    void removeStatusObserver(ObserverToken token) override;

protected:
    VDGameSeams() = default;

private:
    VDGame &record();
    const VDGame &record() const;
};
