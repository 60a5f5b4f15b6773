#pragma once
// Deletes an installed game: Dock shortcut, application (only inside the install folder),
// install folder (only a game's own folder inside the install folder's Games or Demos),
// cached icons and, under a debug switch, what the game left in the user's library folders
// under its reverse-DNS identifier.

#include "Client/Install/VDInstallGameManager.hpp"
#include "Client/Install/VDOperation.hpp"

#include <set>
#include <string>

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
    // "com.maker.game": three or more dotted labels of letters, digits, "-" and "_".
    static bool isReverseDNSIdentifier(const std::string &identifier);

  private:
    std::shared_ptr<VDInstallGameManager> gameManager_;
};
