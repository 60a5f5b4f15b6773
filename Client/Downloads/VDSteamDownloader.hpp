#pragma once
// Starts games that are keys of the Steam service: asks an installed Steam client to run
// the game, or downloads the client's installer archive, unpacks it safely into an
// applications folder and launches it with the game.

#include "Client/Foundation/VDApplicationsFolder.hpp"
#include "Client/Install/VDArchiveUnpack.hpp"
#include "Client/Install/VDInstallGame.hpp"
#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The download of the installer archive. The download engine's download file implements
// it; it reports to the launcher's download callbacks on the main thread.
class VDSteamDownloadFile {
public:
    virtual ~VDSteamDownloadFile() = default;
    virtual void tryToConnectToFile() = 0;
    virtual void kill() = 0;
};

// What the chunk joiner reports at the end of a download.
struct VDSteamJoinResult {
    bool success = false;          // "VDChunkJoinerSuccess"
    bool checksumVerified = false; // the whole file matched the manifest's checksum
    std::string joinedFilePath;    // where the joined file really lies
};

// The progress sheet on the host window; the view layer implements it.
class VDSteamProgressSheet {
public:
    virtual ~VDSteamProgressSheet() = default;
    virtual void begin(const std::string &text, const std::string &iconName) = 0;
    virtual void setIndeterminate(bool indeterminate) = 0;
    virtual void setValue(double percent) = 0;
    virtual void end() = 0;
};

class VDSteamDownloader : public std::enable_shared_from_this<VDSteamDownloader> {
public:
    static constexpr const char *steamBundleIdentifier = "com.valvesoftware.steam";
    static constexpr std::int64_t defaultBytesExpected = 1875818;

    struct Services {
        // Makes the download of url into the folder, reporting to the launcher.
        std::function<std::shared_ptr<VDSteamDownloadFile>(const std::string &url, const std::string &saveFolder,
                                                           const std::string &traceTitle,
                                                           std::weak_ptr<VDSteamDownloader> delegate)>
            makeDownload;
        std::function<void(const std::shared_ptr<VDInstallGame> &)> reportGameLaunch;
        std::shared_ptr<VDSteamProgressSheet> sheet;
        std::string storeBase = "https://www.orvelle.net";
        // Where the client is unpacked when set; else the default applications folder of the
        // user below (VDDefaultApplicationsFolder).
        std::optional<std::string> applicationsFolder;
        VDApplicationsFolderUser user;
    };

    static std::shared_ptr<VDSteamDownloader> create(Services services);
    ~VDSteamDownloader();

    void launchOrDownloadSteam(const std::shared_ptr<VDInstallGame> &game);
    void downloadPanelAlertReturnCode(int answer);
    // With a sender (the Cancel button) the download is killed first.
    void onActionSteamDownloadCancel(bool fromSender);

    // Download callbacks, main thread.
    void downloadBegin(std::int64_t bytesExpected);
    void downloadProgress(std::int64_t bytesReceived);
    void downloadKill();
    void downloadEnd(const VDSteamJoinResult &result);
    void downloadFailed(const Platform::Error &error);

    bool isDownloading() const { return downloadFile_ != nullptr; }
    bool isUnzipping() const { return unzipping_; }
    std::string downloadURLStr() const { return downloadURLStr_; }
    std::int64_t downloadBytesExpected() const { return downloadBytesExpected_; }

    // The run-game address for a Steam ID ("0" when empty).
    static std::string runGameURL(const std::string &steamID);

    // The folder the client is unpacked into.
    std::string destinationFolder() const;

private:
    explicit VDSteamDownloader(Services services) : services_(std::move(services)) {}
    void unzipTaskTerminated(std::optional<Platform::Error> error, const std::string &archivePath);
    void showFailure(const std::string &reason);

    Services services_;
    std::string downloadURLStr_;
    std::string downloadArchiveName_ = "Steam.cpgz";
    std::shared_ptr<VDSteamDownloadFile> downloadFile_;
    std::int64_t downloadBytesExpected_ = defaultBytesExpected;
    bool unzipping_ = false;
    std::shared_ptr<VDArchiveUnpack> unpack_;
    std::weak_ptr<VDInstallGame> game_;
};
