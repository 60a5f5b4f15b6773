// Settling a load's records: bad files and losing duplicates go, the rest join the game list
// in batches as they are read, in the order a single pass over the whole folder gives them.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Library/VDArchiveFolderReader.hpp"
#include "Client/Library/VDCategoryTags.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLoadSettlement.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <filesystem>
#include <utility>

namespace fs = std::filesystem;

namespace {

void removeSettledItemQuietly(const fs::path &path)
{
    Platform::TreeRemoval::remove(path);
}

// A demo and the purchase of the same product are both legitimate records: files only
// compete with files of the same kind.
std::string rivalKeyOf(const VDGame &game)
{
    const std::string productID = game.productID();
    return productID + (game.isTaggedWithDemo() ? std::string(1, '\x01') + "demo" : std::string());
}

} // namespace

void VDGameManager::settleArchiveFolderItems(const std::vector<std::string> &items,
                                             std::vector<std::optional<VDArchiveFolderItem>> reads)
{
    VDLoadSettlement settlement;
    settleArchiveFolderBatch(settlement, items, std::move(reads));
    finishSettlement(settlement);
}

void VDGameManager::settleArchiveFolderBatch(VDLoadSettlement &settlement, const std::vector<std::string> &items,
                                             std::vector<std::optional<VDArchiveFolderItem>> reads)
{
    if (!settlement.presentRead) {
        // The list as the load found it; its records keep their product ids.
        settlement.presentRead = true;
        const auto content = gameController().content();
        settlement.base = content.size();
        for (const Game &game : content)
            if (auto productID = game->productID(); !productID.empty())
                settlement.present.try_emplace(std::move(productID), game);
    }
    // A record whose file is deleted must not be saved again.
    auto forget = [&settlement](const Game &lost) {
        auto &saveAgain = settlement.saveAgain;
        saveAgain.erase(std::remove(saveAgain.begin(), saveAgain.end(), lost), saveAgain.end());
    };
    Games accepted; // this batch's, in the folder's order
    for (std::size_t index = 0; index < reads.size(); ++index) {
        // Taken out of the batch, so that each result is freed once it is settled.
        VDArchiveFolderItem read = std::move(*reads[index]);
        reads[index].reset();
        const fs::path item = items[index];
        const std::string fileName = item.filename().string();
        const auto type = read.type;
        auto &loaded = read.game;
        if (!loaded) {
            // Only a file that was read and proved to be no record goes; one that could not be
            // read (I/O, permissions) may be fine and is kept for the next start.
            if (VDGameArchiveError::isUnreadable(loaded.error()) || type != fs::file_type::regular) {
                VDLog(VDLogLevelWarning, "Skipping unreadable item: {} ({})", fileName, loaded.error().message);
                continue;
            }
            VDLog(VDLogLevelError, "Deleting due to file load error: {}", fileName);
            removeSettledItemQuietly(item);
            continue;
        }
        Game game = *loaded;
        if (game->GUID() != item.stem().string()) {
            VDLog(VDLogLevelError, "Deleting due to file name mismatch: {}", fileName);
            removeSettledItemQuietly(item);
            continue;
        }
        if (holdsCategoryTag(*game, "subscription")) {
            if (!game->isTaggedWithDemo()) {
                VDLog(VDLogLevelError, "Deleting due to subscriptions not enabled: {}", fileName);
                removeSettledItemQuietly(item);
                continue;
            }
            VDLog(VDLogLevelInfo, "Subscription reverting to Demo: {}", fileName);
            game->obliterateSubscription();
            settlement.saveAgain.push_back(game);
        }

        if (!game->productID().empty()) {
            const std::string rivalKey = rivalKeyOf(*game);
            if (auto rival = settlement.keptByProduct.find(rivalKey); rival != settlement.keptByProduct.end()) {
                auto &kept = rival->second;
                if (kept.modificationDate && read.modificationDate && *kept.modificationDate < *read.modificationDate) {
                    VDLog(VDLogLevelError, "Deleting due to duplication (1): {}",
                          fs::path(kept.item).filename().string());
                    removeSettledItemQuietly(kept.item);
                    forget(kept.game);
                    giveUpKeptRecord(settlement, kept, accepted);
                } else {
                    VDLog(VDLogLevelError, "Deleting due to duplication (2): {}", fileName);
                    removeSettledItemQuietly(item);
                    forget(game);
                    continue;
                }
            }
            settlement.keptByProduct[rivalKey] = {game, item.string(), read.modificationDate,
                                                  VDLoadSettlement::Place::Batch};
        }
        accepted.push_back(game);
    }
    accepted.erase(std::remove(accepted.begin(), accepted.end(), nullptr), accepted.end());
    addSettledBatch(settlement, accepted);
}

// A kept record beaten by a newer file: out of the batch, or out of the list if an earlier
// batch put it there.
void VDGameManager::giveUpKeptRecord(VDLoadSettlement &settlement, const VDLoadSettlement::Kept &kept, Games &batch)
{
    using Place = VDLoadSettlement::Place;
    const Game game = kept.game;
    auto leaveList = [&](std::size_t &count) {
        gameController().removeGameFromContent(game);
        if (count > 0)
            --count;
        if (auto held = settlement.present.find(game->productID());
            held != settlement.present.end() && held->second == game)
            settlement.present.erase(held);
    };
    switch (kept.place) {
    case Place::Batch:
        std::replace(batch.begin(), batch.end(), game, Game()); // compacted after the batch
        break;
    case Place::Games:
        leaveList(settlement.games);
        break;
    case Place::Demos:
        leaveList(settlement.demos);
        break;
    case Place::Locals:
        leaveList(settlement.locals);
        break;
    case Place::Clouds:
        std::erase(settlement.clouds, game);
        break;
    case Place::Left:
        break;
    }
}

void VDGameManager::addSettledBatch(VDLoadSettlement &settlement, const Games &accepted)
{
    using Place = VDLoadSettlement::Place;
    Games games, demos, locals, clouds, subscriptions;
    setsFromGameArray(accepted, &games, &demos, &locals, &clouds, &subscriptions, false);
    auto placeOf = [&](const Game &game, Place place) {
        if (game->productID().empty())
            return;
        if (auto kept = settlement.keptByProduct.find(rivalKeyOf(*game));
            kept != settlement.keptByProduct.end() && kept->second.game == game)
            kept->second.place = place;
    };
    // Purchases first: one takes its product's place from a demo the load added before it.
    Games gamesIn;
    for (const Game &game : games) {
        const std::string productID = game->productID();
        if (!productID.empty()) {
            auto [held, fresh] = settlement.present.try_emplace(productID, game);
            if (!fresh) {
                const Game holder = held->second;
                auto demo = settlement.keptByProduct.find(rivalKeyOf(*holder));
                if (!holder->isTaggedWithDemo() || demo == settlement.keptByProduct.end() ||
                    demo->second.game != holder || demo->second.place != Place::Demos) {
                    placeOf(game, Place::Left);
                    continue;
                }
                gameController().removeGameFromContent(holder);
                demo->second.place = Place::Left;
                --settlement.demos;
                held->second = game;
            }
        }
        gamesIn.push_back(game);
        placeOf(game, Place::Games);
    }
    Games demosIn;
    for (const Game &demo : demos) {
        const std::string productID = demo->productID();
        if (!productID.empty() && !settlement.present.try_emplace(productID, demo).second) {
            placeOf(demo, Place::Left);
            continue;
        }
        demosIn.push_back(demo);
        placeOf(demo, Place::Demos);
    }
    for (const Game &local : locals)
        placeOf(local, Place::Locals);
    for (const Game &cloud : clouds)
        placeOf(cloud, Place::Clouds);
    for (const Game &subscription : subscriptions)
        placeOf(subscription, Place::Left);

    // Each kind after the load's earlier ones of that kind: the list's order is the one the
    // whole folder read at once would give.
    auto &list = gameController();
    settlement.games += list.insertGamesIntoContent(gamesIn, settlement.base + settlement.games);
    settlement.demos += list.insertGamesIntoContent(demosIn, settlement.base + settlement.games + settlement.demos);
    settlement.locals += list.insertGamesIntoContent(
        locals, settlement.base + settlement.games + settlement.demos + settlement.locals);
    settlement.clouds.insert(settlement.clouds.end(), clouds.begin(), clouds.end());
}

void VDGameManager::finishSettlement(VDLoadSettlement &settlement)
{
    addCloudSetToContent(std::exchange(settlement.clouds, {}), false);
    for (const Game &game : settlement.saveAgain)
        game->encryptAndArchive();
    settlement.saveAgain.clear();
    if (!gameController().content().empty())
        gameController().rearrangeObjects();
}
