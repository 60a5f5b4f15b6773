#pragma once
// How the library manager starts a game: one play operation per request on the main
// operation queue. Implemented over the play operation of installation and play; tests
// record the requests and answer them.

#include <functional>
#include <memory>

class VDGame;

class VDLibraryPlayer {
public:
    using Game = std::shared_ptr<VDGame>;
    // launched: the operation started the game's application.
    using Completion = std::function<void(const Game &game, bool launched)>;
    virtual ~VDLibraryPlayer() = default;

    // Queues the operation; `completion` runs later on the main thread.
    virtual void playTheGame(const Game &game, Completion completion) = 0;
};
