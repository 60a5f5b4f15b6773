#pragma once
// Starts games for the library manager: one play operation per request on the main
// operation queue; its [game, launched] result comes back to the request's completion.

#include "Client/Library/VDLibraryPlayer.hpp"

class VDPlayOperationPlayer final : public VDLibraryPlayer {
public:
    void playTheGame(const Game &game, Completion completion) override;
};
