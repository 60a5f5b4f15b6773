#pragma once
// What installation and play ask of the library manager, answered by the library manager of
// the moment (looked up at each call); without one the answers are the seam's defaults.

#include "Client/Install/VDInstallGameManager.hpp"

class VDLibraryInstallSide final : public VDInstallGameManager {
public:
    void installComplete(const Game &game) override;
    void removeDMGComplete(const Game &game) override;
    void removeFilesComplete(const Game &game) override;
    void installGame(const Game &game) override;
    void playGame(const Game &game) override;
    bool isGameRunning(const Game &game, const std::string &alertTitle, const std::string &alertMessage) override;
    bool isAccountPurchase(const Game &game) override;
    bool isLoggedIn() override;
    void XAPIRequestLoginFromManager(const Game &game, std::function<void(const Game &)> resume) override;
    void removeDockShortcutForGame(const Game &game) override;
    bool findMissingProductDict(const Game &game) override;
    void cpuDisabledForGame(const Game &game) override;
    std::optional<std::string> appURLForMissingGame(const Game &game) override;
    Game gameWithProductID(const std::string &productID) override;
    std::vector<Game> gamesWithMountPoint() override;
    // No main window yet, so never a sheet on it.
    bool mainWindowHasAttachedSheet() override { return false; }
};
