/*
 * Starts a game's application and hands the completion selector a number telling whether it
 * started. main() works through the cases in order: a game that is not ready, one tagged with its
 * CPU disabled, a path holding something that can be started, and last a path that does not, where
 * an application found for the game's bundle ID may take its place. Both cases that launch check
 * the required system version first, then go through launchGameAtPath, and launchFailed reports
 * what went wrong.
 */
#include "Client/Install/VDPlayOperation.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Foundation/VDMainWindow.hpp"
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/LocalProgram.hpp"

#include <filesystem>
#include <fmt/format.h>

namespace fs = std::filesystem;

namespace {

const char *launchFailureMessage = "A problem occurred when trying to start the game. Please verify that the game is "
                                   "still on this computer\u2019s disk.";

} // namespace

void VDPlayOperation::main()
{
    const auto game = this->game();
    auto &alerts = VDInstallAlertSink::current();
    auto &manager = VDInstallManager::sharedManager()->gameManager();
    const auto title = game->title();
    bool launched = false;

    if (!game->isReady()) {
        // The checks run left to right, so the search is made only for a missing game that is not
        // a multiple binary. A successful search merely spares the player the alert: nothing is
        // launched in this run and the result is still 0.
        const bool relocated = game->isMissing() && !game->isMultipleBinary() && manager.findMissingProductDict(game);
        if (!relocated)
            alerts.show({fmt::format("\u201c{}\u201d is not ready.", title),
                         "Please make sure the game has been downloaded and installed before trying again.", {},
                         VDInstallAlert::Informational, game});
    } else {
        VDLog(VDLogLevelInfo, "Play operation called for: {}", VDOutside(title));
        if (game->isTaggedWithCPUDisabled()) {
            // The manager takes over from here; launched stays false, so the job delivers 0.
            manager.cpuDisabledForGame(game);
        } else {
            const auto path = game->appURL();
            bool packaged = false;
            // A desktop entry, AppImage or executable is started as it is.
            const bool program =
                Platform::LocalProgram::kindOf(path) != Platform::LocalProgram::Kind::None;
            // For a program of the user's own the right side is never evaluated and packaged is
            // still false, which is why the next line sets it. Otherwise such a program would end
            // in the PowerPC alert.
            if (program || VDInstallManager::isApplicationAtURL(path, &packaged)) {
                packaged = packaged || program;
                if (!packaged) {
                    alerts.show({"PowerPC games are not supported.",
                                 "This game requires a PowerPC processor and cannot be played on this computer.",
                                 {}, VDInstallAlert::Informational, game});
                } else if (!VDInstallManager::checkBundleMinSysVersAtPath(path)) {
                    displayMinSysVersFailureAlertForAppAtPath(path, title);
                } else {
                    std::optional<Platform::Error> error;
                    launched = launchGameAtPath(path, &error);
                    if (!launched)
                        launchFailed(error, VDInstallAlert::Informational);
                }
            } else {
                std::error_code code;
                // symlink_status looks at the link itself, so even a link whose target is gone
                // counts as present. Whatever lies at the path, no replacement is searched for;
                // that happens only when the path is empty or nothing is there.
                if (!path.empty() && fs::exists(fs::symlink_status(path, code))) {
                    VDLog(VDLogLevelError, "Item exits at path but it may not be an application");
                    VDLog(VDLogLevelError, "{}", path);
                } else if (!game->bundleID().empty()) {
                    const auto replacement = manager.appURLForMissingGame(game);
                    if (replacement && VDInstallManager::isApplicationAtURL(replacement)) {
                        if (VDInstallManager::checkBundleMinSysVersAtURL(replacement)) {
                            std::optional<Platform::Error> error;
                            if (launchGameAtPath(*replacement, &error)) {
                                // The new path is stored only after the launch from it has worked,
                                // so a replacement that fails to start leaves the game's recorded
                                // path as it was and marks the game missing instead.
                                game->setAppURL(*replacement);
                                VDLog(VDLogLevelWarning, "Play operation repaired path for: {}",
                                      VDOutside(title));
                                launched = true;
                            } else {
                                launchFailed(error, VDInstallAlert::Critical);
                                game->setStatus("VDStatusMissing");
                            }
                        } else {
                            // Here the replacement is a real application that merely needs a newer
                            // system, so its path is kept although nothing was started.
                            game->setAppURL(*replacement);
                            displayMinSysVersFailureAlertForAppAtPath(*replacement, title);
                        }
                    }
                }
                if (!launched)
                    alerts.show({fmt::format("\u201c{}\u201d was not found", title),
                                 "The game you selected could not be found on this computer\u2019s disk. Please verify "
                                 "that the game is properly installed. If necessary, use the drop-down menu to "
                                 "reinstall the game.",
                                 {}, VDInstallAlert::Warning, game});
            }
        }
        VDLog(VDLogLevelInfo, "Play operation complete");
    }
    // Reached on every path through main(), with the number as the only result: integerAt(1) gives
    // 1 after a launch and 0 otherwise, and errorAt(1) gives nothing, as errors are shown here
    // rather than delivered.
    deliverToCompletion({game, {std::int64_t(launched ? 1 : 0)}});
}

// The style applies only to our own message; main() passes Informational for the recorded path and
// Critical for a replacement.
void VDPlayOperation::launchFailed(const std::optional<Platform::Error> &error, int style)
{
    // With an error and a main window to hold the sheet, the platform's own account of it
    // is shown, after this operation; else our message.
    if (error && VDMainWindow()) {
        // The block takes its own copy of the error, because the reference leads to a local of
        // main() that may be gone when the main thread gets to it.
        Platform::MainQueue::async([error = *error] { VDInstallAlertSink::current().showWithError(error); });
        return;
    }
    VDInstallAlertSink::current().show(
        {fmt::format("\u201c{}\u201d failed to launch.", game()->title()), launchFailureMessage, {}, style, game()});
}

// Answers false without touching the error when the application is 32-bit, since that is found
// before the system is asked to start anything. The game is marked as launched only after a start
// that succeeded.
bool VDPlayOperation::launchGameAtPath(const std::string &path, std::optional<Platform::Error> *error)
{
    if (VDInstallManager::is32BitAppOn64BitOSAtPath(path)) {
        VDInstallAlertSink::current().show({"32-bit games are not supported.",
                                            "32-bit applications are no longer supported on macOS.", {},
                                            VDInstallAlert::Informational, game()});
        return false;
    }
    const bool started = NSWorkspaceEx::ovlLaunchApplicationAtURL(path, {}, nullptr, error);
    if (started)
        game()->setLaunched(true);
    return started;
}

void VDPlayOperation::displayMinSysVersFailureAlertForAppAtPath(const std::string &path, const std::string &appTitle)
{
    const auto running = VDSystemVersionString();
    const auto required = VDInstallManager::bundleMinSysVersAtPath(path).value_or(std::string());
    // The message names both versions, so with either one unknown no alert is shown. An
    // application that states no minimum arrives here as an empty string.
    if (running.empty() || required.empty())
        return;
    VDInstallAlertSink::current().show(
        {fmt::format("You can\u2019t use this version of the application \u201c{}\u201d with this version of macOS",
                     appTitle),
         fmt::format("You have macOS {}. The application requires macOS {} or later.", running, required), {},
         VDInstallAlert::Informational, nullptr});
}
