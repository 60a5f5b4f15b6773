/*
 * Adapts the download engine's file to the Steam launcher. Calls to start or kill go down to the
 * owned download file, and the file's delegate callbacks come back up, reduced to the values the
 * launcher takes. Both upward links are weak: the file gets a weak pointer to this object, and
 * this object holds the launcher weakly, so neither is kept alive by its download and events for a
 * launcher that is gone are dropped.
 */
#include "Client/App/VDSteamDownload.hpp"

std::shared_ptr<VDSteamDownload> VDSteamDownload::create(const std::string &url, const std::string &saveFolder,
                                                         const std::string &traceTitle,
                                                         std::weak_ptr<VDSteamDownloader> launcher,
                                                         Downloads::DownloadEnvironment environment)
{
    // The shared pointer must exist before weak_from_this() is called below, or the file would get
    // an empty delegate. The private constructor rules out make_shared.
    std::shared_ptr<VDSteamDownload> download(new VDSteamDownload(std::move(launcher)));
    // No whole-file checksum is known for the installer: the file's manifest is the check.
    download->file_ = Downloads::VDDownloadFile::create(url, saveFolder, {}, traceTitle, download->weak_from_this(),
                                                        std::move(environment));
    return download;
}

void VDSteamDownload::tryToConnectToFile()
{
    file_->tryToConnectToFile();
}

void VDSteamDownload::kill()
{
    file_->kill();
}

VDSteamJoinResult VDSteamDownload::joinResult(const Downloads::VDChunkJoinResult &result)
{
    // The main checksum wins and the alternative serves only when it is empty. With md5 empty,
    // altMD5 "ab12" and a resulting hash of "ab12", the join is verified; with both empty, a
    // successful join still reports checksumVerified as false.
    const std::string &expected = !result.md5.empty() ? result.md5 : result.altMD5;
    VDSteamJoinResult joined;
    joined.success = result.success;
    joined.checksumVerified = result.success && !expected.empty() && result.resultingHash == expected;
    joined.joinedFilePath = result.joinedFilePath;
    return joined;
}

void VDSteamDownload::downloadBegin(Downloads::VDDownloadFile &file)
{
    if (auto launcher = launcher_.lock())
        launcher->downloadBegin(file.bytesExpected());
}

void VDSteamDownload::downloadProgress(Downloads::VDDownloadFile &file)
{
    if (auto launcher = launcher_.lock())
        launcher->downloadProgress(static_cast<std::int64_t>(file.bytesProgress()));
}

void VDSteamDownload::downloadEnd(Downloads::VDDownloadFile &, const Downloads::VDChunkJoinResult &result)
{
    if (auto launcher = launcher_.lock())
        launcher->downloadEnd(joinResult(result));
}

void VDSteamDownload::downloadFailed(Downloads::VDDownloadFile &, const Platform::Error &error)
{
    if (auto launcher = launcher_.lock())
        launcher->downloadFailed(error);
}

void VDSteamDownload::downloadKill(Downloads::VDDownloadFile &)
{
    if (auto launcher = launcher_.lock())
        launcher->downloadKill();
}
