/*
 * Follows one record at a time for a cell: bind remembers it weakly, show starts the watch, unbind
 * ends it. A change runs from the record's observer through the main queue to refreshNow, which
 * calls the cell's refresh. The token is non-zero while a watch is on, and the shared block
 * outlives the binding for callbacks still waiting in the queue.
 */
#include "Client/LibraryViews/VDGameCellBinding.hpp"

#include "Client/Games/VDGame.hpp"
#include "Platform/Core/MainQueue.hpp"

VDGameCellBinding::VDGameCellBinding(Refresh refresh, Shows shows)
    : refresh_(std::move(refresh)), shows_(std::move(shows))
{
}

VDGameCellBinding::~VDGameCellBinding()
{
    // A cell destroyed while watching thus still reports that it stopped showing its record.
    unbind();
    shared_->alive = false;
}

void VDGameCellBinding::bind(const std::shared_ptr<VDGame> &game, bool refreshAtOnce)
{
    // Shown again for the record it shows: its watch and the picture's fetch go on.
    if (refreshAtOnce && token_ && game && game_.lock() == game) {
        refreshNow();
        return;
    }
    unbind();
    if (!game)
        return;
    game_ = game;
    if (refreshAtOnce)
        show();
}

void VDGameCellBinding::show()
{
    if (!token_)
        observe();
    refreshNow();
}

void VDGameCellBinding::observe()
{
    auto game = game_.lock();
    if (!game)
        return;
    const std::uint64_t generation = shared_->generation.load();
    std::weak_ptr<Shared> weakShared = shared_;
    token_ =
        game->addObserver({}, [this, weakShared, generation](const std::string &, Platform::PropertyChange) {
            auto shared = weakShared.lock();
            // The generation is compared before the exchange, so a late call from an earlier watch
            // leaves the flag alone.
            if (!shared || shared->generation.load() != generation || shared->queued.exchange(true))
                return;
            Platform::MainQueue::async([this, weakShared, generation] {
                auto shared = weakShared.lock();
                if (!shared)
                    return;
                // Cleared before refreshing, so a change made during the refresh queues another
                // one.
                shared->queued = false;
                if (shared->alive && shared->generation.load() == generation)
                    refreshNow();
            });
        });
    if (shows_)
        shows_(*game, true);
}

void VDGameCellBinding::unbind()
{
    // A cell bound far from the view never watched its record: a scroll unbinds hundreds of
    // those at every step, without touching their records.
    if (token_) {
        ++shared_->generation;
        shared_->queued = false;
        if (auto game = game_.lock()) {
            game->removeObserver(token_);
            if (shows_)
                shows_(*game, false);
        }
        token_ = 0;
    }
    game_.reset();
}

void VDGameCellBinding::refreshNow()
{
    if (auto game = game_.lock(); game && refresh_)
        refresh_(*game);
}
