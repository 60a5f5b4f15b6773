/*
 * Adapts the library manager, the game list and the user manager to the interface the sheets work
 * with. The adapter owns none of them and adds no state of its own.
 */
#pragma once
// The sheets' view of the library manager and the signed-in user.

#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

// Forward declarations are enough, as the class holds only references and a pointer.
class VDGameManager;
class VDLibraryGameList;
class VDUserManager;

class VDGameManagerSheetLibrary final : public VDSheetLibrary {
  public:
    // `users` nullptr: the shared user manager.
    VDGameManagerSheetLibrary(VDGameManager &manager, VDLibraryGameList &list,
                              VDUserManager *users = nullptr);

    bool isSignedIn() const override;
    Games games() const override;
    Game insertLocalGame(const std::optional<std::string> &appPath, const std::string &title,
                         const std::string &category) override;
    void linkLocalGame(const Game &local, const Game &cloud) override;
    void unlinkLocalGame(const Game &local) override;
    void linkToCloudForGame(const Game &local) override;
    bool isGameRunning(const Game &game, const std::string &alertTitle,
                       const std::string &alertMessage) override;
    void removeFilesComplete(const Game &game) override;
    bool panelShouldEnableURL(const std::string &path) const override;

  private:
    // The manager and the list are held by reference, so both must outlive this object.
    VDGameManager &manager_;
    VDLibraryGameList &list_;
    // May be null; isSignedIn() then asks for the shared manager.
    VDUserManager *users_;
};
