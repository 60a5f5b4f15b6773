/*
 * Runs the bundle's replace program with raised rights and turns the outcome into an installation
 * error or none. The caller gets one kind of error whether the program is missing or its run
 * failed.
 */
#include "Client/Shell/VDPrivilegedSwap.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/UpdaterError.hpp"

std::string VDReplaceProgramPath()
{
    const auto bundle = Platform::Bundle::mainBundle();
    return bundle ? bundle->contentsPath() + "/MacOS/orvelle-replace" : std::string();
}

std::optional<Platform::Error> VDPrivilegedSwap(const Platform::Privileges &privileges,
                                                const Platform::UpdateInstaller::PreparedUpdate &update,
                                                const std::string &installed,
                                                const std::string &replaceProgram)
{
    // An empty path means there is no bundle to take the program from, so this fails before any
    // rights are asked for.
    if (replaceProgram.empty())
        return Platform::UpdaterError::make(Platform::UpdaterError::InstallationError,
                                            "The folder of " + installed + " is not writable");
    VDLog(VDLogLevelInfo, "Asking for an administrator's rights to install the update into {}", installed);
    Platform::Error error;
    // The signature travels with the archive path, and the archive comes before the bundle it
    // replaces. On failure, error holds the reason quoted below.
    if (privileges.runAndWait(replaceProgram, {"swap", update.version, update.signature},
                              {update.archivePath, installed}, &error))
        return std::nullopt;
    return Platform::UpdaterError::make(Platform::UpdaterError::InstallationError,
                                        "Cannot install the update into " + installed + ": " + error.message);
}
