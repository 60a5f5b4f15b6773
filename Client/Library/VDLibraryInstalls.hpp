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
};
