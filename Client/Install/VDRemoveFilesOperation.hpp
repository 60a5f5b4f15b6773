#pragma once
// Deletes an installed game: Dock shortcut, application (only inside the install folder;
// outside it, the application the game was found as goes to the Trash), install folder (only
// a game's own folder inside the install folder's Games or Demos), cached icons and, under a
// debug switch, what the game left in the user's library folders under its reverse-DNS
// identifier. What it leaves on disk it names to the user in an alert.

#include "Client/Install/VDInstallAlertSink.hpp"
#include "Client/Install/VDInstallGameManager.hpp"
#include "Client/Install/VDOperation.hpp"

#include <set>
#include <string>
#include <vector>

class VDRemoveFilesOperation final : public VDOperation {
  public:
    static constexpr const char *VDDebugRemoveLibraryFiles = "VDDebugRemoveLibraryFiles";

    VDRemoveFilesOperation(std::shared_ptr<VDInstallGame> game, std::weak_ptr<VDOperationDelegate> delegate,
                           std::shared_ptr<VDInstallGameManager> gameManager);
    void main() override;

    static std::set<std::string> libraryPaths();
    std::set<std::string> locateLibraryFiles() const;
    static std::set<std::string> matchesForFilename(const std::string &name, const std::string &folder);
    void launchServicesUnregisterGame() const;
    static void launchServicesUnregisterAppURL(const std::string &path);
    // True when the folder lies strictly inside the install folder's Games or Demos.
    static bool isRemovableGameFolder(const std::string &folder);
    // True when the path lies strictly inside the install folder (links resolved).
    static bool isInsideInstallFolder(const std::string &path);
    // True for an application bundle outside the install folder that may go to the Trash: the
    // folder itself (no link), not the store's own, with the identifier recorded for the game,
    // in no Trash, and holding neither the install folder nor the home folder.
    static bool isTrashableApplication(const std::string &path, const std::string &bundleID);
    // The alert naming what a removal left on disk.
    static VDInstallAlert leftBehindAlert(const std::shared_ptr<VDInstallGame> &game,
                                          const std::vector<std::string> &paths);
    // "com.maker.game": three or more dotted labels of letters, digits, "-" and "_".
    static bool isReverseDNSIdentifier(const std::string &identifier);

  private:
    std::shared_ptr<VDInstallGameManager> gameManager_;
};
