/*
 * Holds one process-wide play function behind an accessor. Until a non-empty one is set, a play
 * request starts nothing and returns false.
 */
#include "Client/Library/VDSteamKeyPlayer.hpp"

namespace {

std::function<void(const std::shared_ptr<VDGame> &)> &player()
{
    static std::function<void(const std::shared_ptr<VDGame> &)> play;
    return play;
}

} // namespace

void VDSetSteamKeyPlayer(std::function<void(const std::shared_ptr<VDGame> &game)> play)
{
    player() = std::move(play);
}

bool VDPlaySteamKey(const std::shared_ptr<VDGame> &game)
{
    if (!player())
        return false;
    player()(game);
    return true;
}
