#pragma once
// The library manager's own methods that come with its later parts (play, per-game actions,
// purchases merge, refreshes). Until they are built they are hooks: an empty hook does
// nothing (the cloud set then joins the library plainly, see addLoadedGames).

#include <functional>
#include <memory>
#include <vector>

class VDGame;
class VDGameActions;

struct VDLibraryLaterParts {
    using Game = std::shared_ptr<VDGame>;

    std::function<void()> updateClouds;
    std::function<void()> updateDemoPricing;
    std::function<void()> updateSoftware;
    std::function<void()> updateCPUDisabled;
    std::function<void()> updateBadges;

    std::function<void(const Game &)> playGame;
    std::function<void(const Game &)> installGame;
    std::function<void(const Game &)> reinstallFromCloudForGame;
    std::function<void(const Game &)> cpuDisabledForGame;
    std::function<void(const std::vector<Game> &clouds, bool shouldSave)> addCloudSetToContent;

    // The per-game actions that the status table names; nullptr: none yet.
    VDGameActions *actions = nullptr;
};
