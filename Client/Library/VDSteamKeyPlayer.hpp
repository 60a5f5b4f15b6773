#pragma once
// "Play on Steam": the library manager hands an account's Steam key to the Steam launcher,
// which the application makes with its progress sheet and hands down at wiring.

#include <functional>
#include <memory>

class VDGame;

void VDSetSteamKeyPlayer(std::function<void(const std::shared_ptr<VDGame> &game)> play);
// Starts the game in the Steam client (installing the client first when it is missing);
// false when no launcher was handed down.
bool VDPlaySteamKey(const std::shared_ptr<VDGame> &game);
