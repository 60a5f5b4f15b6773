/*
 * Counts the bytes of pictures held by game records and has records let go once the sum passes the
 * limit. keep enters a picture at the front of recency_, touch moves it back there, and showing
 * counts the views that protect it. keep and the last stop of a showing may queue one pass on the
 * main queue, which drops entries from the back. mutex_ guards the shared state, and entries_ and
 * recency_ must change together because each entry stores its place in the list.
 */
#include "Client/Games/VDKeptGamePictures.hpp"

#include "Client/Games/VDGame.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <utility>
#include <vector>

VDKeptGamePictures::VDKeptGamePictures(std::size_t byteLimit) : byteLimit_(byteLimit) {}

// A pass still queued refers to alive_ weakly, so it does nothing once this object is gone.
VDKeptGamePictures::~VDKeptGamePictures()
{
    *alive_ = false;
}

void VDKeptGamePictures::keep(const std::shared_ptr<VDGame> &game, VDArtFamily family,
                              const Platform::ImageRef &picture)
{
    if (!game || !picture)
        return;
    const std::size_t size = picture->heldBytes();
    const Key key{game.get(), int(family)};
    std::lock_guard lock(mutex_);
    // The replaced picture's bytes come off first: 60 bytes in place of 40 must add 20, not 60.
    if (const auto old = entries_.find(key); old != entries_.end()) {
        bytes_ -= old->second.bytes;
        recency_.erase(old->second.recency);
        entries_.erase(old);
    }
    recency_.push_front(key);
    entries_.emplace(key, Entry{game, picture, family, size, recency_.begin()});
    bytes_ += size;
    letGoWhenOverLocked();
}

void VDKeptGamePictures::letGoWhenOverLocked()
{
    // The flag is set only when over the limit, and further calls then return until the pass
    // clears it, so one pass serves many.
    if (bytes_ <= byteLimit_ || std::exchange(letGoQueued_, true))
        return;
    // Not here: the caller may hold its record's lock, and letting go takes another's.
    Platform::MainQueue::async([this, alive = std::weak_ptr<bool>(alive_)] {
        if (const auto held = alive.lock(); held && *held)
            letGoOfTheOldest();
    });
}

void VDKeptGamePictures::touch(const VDGame &game, VDArtFamily family)
{
    std::lock_guard lock(mutex_);
    const auto found = entries_.find({&game, int(family)});
    // splice moves the node without invalidating the iterator its entry stores.
    if (found != entries_.end())
        recency_.splice(recency_.begin(), recency_, found->second.recency);
}

bool VDKeptGamePictures::showing(const std::shared_ptr<VDGame> &game, VDArtFamily family, bool shown)
{
    if (!game)
        return false;
    const Key key{game.get(), int(family)};
    std::lock_guard lock(mutex_);
    auto found = shown_.find(key);
    // Views of a record gone that had the same address never said they stopped.
    if (found != shown_.end() && found->second.game.lock() != game) {
        shown_.erase(found);
        found = shown_.end();
    }
    if (shown) {
        if (found == shown_.end())
            found = shown_.emplace(key, Shown{game, 0}).first;
        ++found->second.views;
        return true;
    }
    if (found == shown_.end())
        return false;
    // After two starts the first stop leaves one view and answers true; the second removes the
    // count and answers false.
    if (--found->second.views > 0)
        return true;
    shown_.erase(found);
    // Passes skip shown pictures, so the total may have stayed over the limit until this one
    // became free to go.
    letGoWhenOverLocked();
    return false;
}

bool VDKeptGamePictures::shownLocked(const Key &key, const Entry &entry)
{
    const auto found = shown_.find(key);
    if (found == shown_.end())
        return false;
    const auto game = found->second.game.lock();
    // Keys are bare addresses, which a new record can reuse; comparing the locked records tells
    // the two apart.
    if (game && game == entry.game.lock())
        return true;
    if (!game)
        shown_.erase(found);
    return false;
}

void VDKeptGamePictures::letGoOfTheOldest()
{
    struct Held {
        std::shared_ptr<VDGame> game;
        VDArtFamily family;
        Platform::ImageRef picture;
    };
    std::vector<Held> oldest;
    {
        std::lock_guard lock(mutex_);
        letGoQueued_ = false;
        // From the least lately shown, passing over those a view shows now.
        for (auto at = recency_.end(); bytes_ > byteLimit_ && at != recency_.begin();) {
            // Stepping back comes first because the walk starts at end(), and erase answers the
            // position after the removed one. If views show all that remain, the walk ends still
            // over the limit.
            --at;
            const auto entry = entries_.find(*at);
            if (shownLocked(*at, entry->second))
                continue;
            Held held{entry->second.game.lock(), entry->second.family, entry->second.picture.lock()};
            bytes_ -= entry->second.bytes;
            entries_.erase(entry);
            at = recency_.erase(at);
            // A record gone, or a picture it let go of itself, has nothing left to give.
            if (held.game && held.picture)
                oldest.push_back(std::move(held));
        }
    }
    // Runs with mutex_ released: keep may be called under a record's lock, so taking the two in
    // the opposite order here could deadlock.
    for (const Held &held : oldest)
        held.game->letGoOfPicture(held.family, held.picture);
}

std::size_t VDKeptGamePictures::bytes() const
{
    std::lock_guard lock(mutex_);
    return bytes_;
}

std::size_t VDKeptGamePictures::count() const
{
    std::lock_guard lock(mutex_);
    return entries_.size();
}
