#pragma once
// What a library load has settled so far, kept from one batch of the folder's records to the
// next: the record kept for each product and kind (a later, newer file still beats it), the
// product ids in the list, where the load's games, demos and locals end in it, and what waits
// for the load's end. Main thread only.

#include "Platform/Core/Value.hpp"

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class VDGame;

struct VDLoadSettlement {
    using Game = std::shared_ptr<VDGame>;
    // Where a kept record went.
    enum class Place { Batch, Games, Demos, Locals, Clouds, Left };
    struct Kept {
        Game game;
        std::string item;
        std::optional<Platform::Date> modificationDate;
        Place place = Place::Batch;
    };
    // By product id and kind: files compete only with files of the same kind.
    std::unordered_map<std::string, Kept> keptByProduct;
    // The product ids of the list: those it held before the load, and the load's games and
    // demos; a demo the load added gives way to a purchase of its product.
    std::unordered_map<std::string, Game> present;
    bool presentRead = false;
    // The list held `base` records before the load; after them its games, demos and locals.
    std::size_t base = 0, games = 0, demos = 0, locals = 0;
    // Account entries are merged with the purchases once all are in.
    std::vector<Game> clouds;
    // Reverted subscriptions, saved once the load is settled.
    std::vector<Game> saveAgain;
    // The load's steps on the main thread, one per turn of its loop, in order.
    std::deque<std::function<void()>> turns;
    bool turnQueued = false;
    // The arrangement of the first batch was queued (later ones wait for the settlement's end).
    bool arrangementQueued = false;
    // Every record is in the list, arranged; the turns left wait while views hold them.
    bool recordsSettled = false;
    std::size_t turnHolds = 0;
};
