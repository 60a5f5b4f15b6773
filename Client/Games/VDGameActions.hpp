#pragma once
// The per-game actions the status table names, performed by the library manager. The
// table's action names are data ("VDStatusSelectorName"), so they dispatch through a
// fixed name-to-member table, never by looking a name up at run time.

#include <memory>
#include <string_view>

class VDGame;

class VDGameActions {
public:
    virtual ~VDGameActions() = default;
    using Game = const std::shared_ptr<VDGame> &;
    virtual void updateGame(Game) = 0;
    virtual void applyPurchaseForGame(Game) = 0;
    virtual void findMissingGame(Game) = 0;
    virtual void finishInstallForGame(Game) = 0;
    virtual void playGame(Game) = 0;
    virtual void whatsThisForGame(Game) = 0;
    virtual void pauseDownloadForGame(Game) = 0;
    virtual void resumeDownloadForGame(Game) = 0;
    virtual void activateDownloadQueueForGame(Game) = 0;
    virtual void retryDownloadForGame(Game) = 0;
    virtual void installGame(Game) = 0;
    virtual void cpuDisabledForGame(Game) = 0;
    virtual void returnedForGame(Game) = 0;
    // The action of the three key-only entries: shows the product's key details.
    virtual void keyDetailsForGame(Game) = 0;

    // Performs the action of that name with the game; false for an unknown name.
    static bool perform(std::string_view selectorName, VDGameActions &target, Game game);
};
