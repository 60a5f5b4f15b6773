#pragma once
// The Steam launcher's download of the client's installer, run by the download engine's
// download file: its callbacks become the launcher's, and the join result says whether the
// file matched the checksum it was given.

#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDSteamDownloader.hpp"

class VDSteamDownload final : public VDSteamDownloadFile,
                              public Downloads::VDDownloadFileDelegate,
                              public std::enable_shared_from_this<VDSteamDownload> {
  public:
    static std::shared_ptr<VDSteamDownload> create(const std::string &url, const std::string &saveFolder,
                                                   const std::string &traceTitle,
                                                   std::weak_ptr<VDSteamDownloader> launcher,
                                                   Downloads::DownloadEnvironment environment);

    void tryToConnectToFile() override;
    void kill() override;

    // What the launcher learns of a join.
    static VDSteamJoinResult joinResult(const Downloads::VDChunkJoinResult &result);

    // Downloads::VDDownloadFileDelegate
    void downloadBegin(Downloads::VDDownloadFile &file) override;
    void downloadProgress(Downloads::VDDownloadFile &file) override;
    void downloadEnd(Downloads::VDDownloadFile &file, const Downloads::VDChunkJoinResult &result) override;
    void downloadFailed(Downloads::VDDownloadFile &file, const Platform::Error &error) override;
    void downloadKill(Downloads::VDDownloadFile &file) override;

  private:
    explicit VDSteamDownload(std::weak_ptr<VDSteamDownloader> launcher) : launcher_(std::move(launcher)) {}

    std::weak_ptr<VDSteamDownloader> launcher_;
    std::shared_ptr<Downloads::VDDownloadFile> file_;
};
