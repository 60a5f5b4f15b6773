/*
 * Answers the download engine's folder questions from the shared configuration manager, turning
 * its optional strings into optional paths. A folder the manager cannot give stays nullopt, so
 * callers must check before use.
 */
#include "Client/App/VDConfigurationDownloadFolders.hpp"

#include "Client/Foundation/VDConfigurationManager.hpp"

namespace {

std::optional<std::filesystem::path> asPath(const std::optional<std::string> &folder)
{
    return folder ? std::optional<std::filesystem::path>(*folder) : std::nullopt;
}

} // namespace

std::optional<std::filesystem::path> VDConfigurationDownloadFolders::gamesDownloadDirectory()
{
    return asPath(VDConfigurationManager::sharedManager().gamesDownloadDirectory());
}

std::optional<std::filesystem::path> VDConfigurationDownloadFolders::demosDownloadDirectory()
{
    return asPath(VDConfigurationManager::sharedManager().demosDownloadDirectory());
}
