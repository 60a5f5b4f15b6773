/*
 * Turns a play request into one queued operation and reduces the operation's result to a launched
 * flag. The request object serves as the operation's delegate and owns itself from just before
 * queuing until its handler runs, because playTheGame keeps no reference after it returns.
 */
#include "Client/App/VDPlayOperationPlayer.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Install/VDPlayOperation.hpp"
#include "Platform/Core/OperationQueue.hpp"

namespace {

constexpr const char *playCompleteSelector = "playComplete:";

// The operation's delegate for one request. The operation holds it weakly, so it keeps
// itself until the result has come (main thread only).
class PlayRequest final : public VDOperationDelegate, public std::enable_shared_from_this<PlayRequest> {
public:
    PlayRequest(VDLibraryPlayer::Game game, VDLibraryPlayer::Completion completion)
        : game_(std::move(game)), completion_(std::move(completion))
    {
    }

    Handler handlerForSelector(const std::string &selector) override
    {
        if (selector != playCompleteSelector)
            return {};
        return [self = shared_from_this()](const VDOperationResult &result) {
            // Index 1 holds the launch flag; a missing value is read as 0, so the completion hears
            // "not launched".
            const bool launched = result.integerAt(1).value_or(0) != 0;
            // The lambda's own self still holds the request, so ending the self-ownership here
            // cannot destroy it before the completion has run.
            self->keepAlive_.reset();
            if (auto completion = std::move(self->completion_))
                completion(self->game_, launched);
        };
    }

    void keepUntilAnswered() { keepAlive_ = shared_from_this(); }

private:
    VDLibraryPlayer::Game game_;
    VDLibraryPlayer::Completion completion_;
    std::shared_ptr<PlayRequest> keepAlive_;
};

} // namespace

void VDPlayOperationPlayer::playTheGame(const Game &game, Completion completion)
{
    auto request = std::make_shared<PlayRequest>(game, std::move(completion));
    request->keepUntilAnswered();
    Platform::OperationQueue::mainQueue().addOperation(
        std::make_shared<VDPlayOperation>(game, request, playCompleteSelector));
}
