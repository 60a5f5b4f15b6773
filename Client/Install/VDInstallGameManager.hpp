#pragma once
// The library manager as installation and play call it. The library manager implements
// it; every member defaults to "not there" so a partial implementation is enough.

#include "Client/Install/VDInstallGame.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class VDInstallGameManager {
public:
    using Game = std::shared_ptr<VDInstallGame>;
    virtual ~VDInstallGameManager() = default;

    virtual void installComplete(const Game &) {}
    virtual void removeDMGComplete(const Game &) {}
    virtual void removeFilesComplete(const Game &) {}
    virtual void installGame(const Game &) {}
    virtual void playGame(const Game &) {}
    virtual bool isGameRunning(const Game &, const std::string & /*alertTitle*/, const std::string & /*alertMessage*/)
    {
        return false;
    }
    virtual bool isAccountPurchase(const Game &) { return true; }
    virtual bool isLoggedIn() { return true; }
    // Asks the user to sign in, then calls `resume` with the game.
    virtual void XAPIRequestLoginFromManager(const Game &, std::function<void(const Game &)> /*resume*/) {}
    virtual void removeDockShortcutForGame(const Game &) {}
    virtual bool findMissingProductDict(const Game &) { return false; }
    virtual void cpuDisabledForGame(const Game &) {}
    virtual std::optional<std::string> appURLForMissingGame(const Game &) { return std::nullopt; }
    virtual Game gameWithProductID(const std::string &) { return nullptr; }
    // The games of the game list controller's content that hold a mount point.
    virtual std::vector<Game> gamesWithMountPoint() { return {}; }
    // Whether the main window has a sheet attached (false without a main window).
    virtual bool mainWindowHasAttachedSheet() { return false; }
};
