#pragma once
// The install manager as the library manager uses it. Implemented by an adapter over the
// install manager; tests record the calls.

#include <memory>
#include <optional>
#include <string>

class VDGame;

class VDLibraryInstalls {
public:
    using Game = std::shared_ptr<VDGame>;
    virtual ~VDLibraryInstalls() = default;

    virtual void installFromDMGForGame(const Game &game) = 0;
    virtual void installFromSelfInstallerForGame(const Game &game) = 0;
    virtual void removeDMGForGame(const Game &game) = 0;
    virtual void reinstallFromCloudSilentlyForGame(const Game &game) = 0;
    virtual void reinstallFromDMGForGame(const Game &game) = 0;
    // An application bundle stands at the path.
    virtual bool isApplicationAtURL(const std::optional<std::string> &path) const = 0;

    // Per-game actions and removal; a stand-in that does not take part ignores them.
    virtual void reinstallFromCloudForGame(const Game &) {}
    virtual void updateFromCloudForGame(const Game &) {}
    virtual void removeFilesForGame(const Game &) {}
    // Moves the game's application to the Trash; its completion takes the record out.
    virtual void moveFilesToTrashForGame(const Game &) {}
    // Drops the game's queued install-side work.
    virtual void removeGame(const Game &) {}
    // The answer (1000 Install, 1001 Cancel/Later, 1002 Find) to the self-installer question.
    virtual void selfInstallerAlertReturnCode(int, const Game &) {}
};
