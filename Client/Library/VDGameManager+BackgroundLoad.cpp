// The launch's library load: the folder read on a worker thread and handed over in batches,
// each settled in a turn of the main loop of its own, then the audit one step per turn, once
// a view that waited for the records has drawn them; the reading and the turns step aside while
// the user scrolls. The records come from the folder's
// pack where they are as packed; a pack found out of date is written anew after the load.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Library/VDArchiveFolderPackWriter.hpp"
#include "Client/Library/VDArchiveFolderReader.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLoadSettlement.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <algorithm>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace {

// Held by a view that shows the load's records: the load's turns go on once the last is let go.
class LoadTurnHold {
  public:
    explicit LoadTurnHold(std::function<void()> letGo) : letGo_(std::move(letGo)) {}
    ~LoadTurnHold() { letGo_(); }
    LoadTurnHold(const LoadTurnHold &) = delete;
    LoadTurnHold &operator=(const LoadTurnHold &) = delete;

  private:
    std::function<void()> letGo_;
};

// The records an audit repair goes over in one turn: a click or a key waits a few milliseconds
// at most, where a pass over a large library would keep it a tenth of a second.
constexpr std::size_t auditSlice = 4096;

// Lets go of a settled load's bookkeeping (entries for every record) a piece at a time, in
// idle moments no motion holds back: all at once it is a long step of the main thread, which a
// click or a scroll then waits for.
void releaseInPieces(std::shared_ptr<VDLoadSettlement> settlement)
{
    Platform::UserMotion::afterYield([settlement = std::move(settlement)]() mutable {
        constexpr std::size_t piece = 4096;
        std::size_t left = piece;
        const auto eraseSome = [&left](auto &entries) {
            for (; left > 0 && !entries.empty(); --left)
                entries.erase(entries.begin());
        };
        eraseSome(settlement->keptByProduct);
        eraseSome(settlement->present);
        if (left == 0)
            releaseInPieces(std::move(settlement));
    });
}

} // namespace

void VDGameManager::loadGameDataInBackground(std::function<void()> loaded)
{
    VDLog(VDLogLevelInfo, "loadAllGames");
    loadingGameData_ = true;
    auto settlement = std::make_shared<VDLoadSettlement>();
    loadSettlement_ = settlement;
    // Each step the worker hands over joins the load's turns, in the order handed.
    auto handOver = [this, alive = std::weak_ptr<bool>(alive_), settlement](std::function<void()> step) {
        Platform::MainQueue::asyncWhenIdle([this, alive, settlement, step = std::move(step)]() mutable {
            if (auto held = alive.lock(); !held || !*held)
                return;
            settlement->turns.push_back(std::move(step));
            takeLoadTurns(settlement);
        });
    };
    // The worker touches nothing of the manager: the folder and the read-ahead go with it. It
    // hands the records over in batches, growing from a small first one, so that the list
    // holds the first records soon and a large library is not one long step of the main thread.
    loadWorker_ = std::jthread([this, folder = productsFolder(), packFile = productsPackFile(),
                                ahead = std::move(context_.readAhead),
                                loaded = std::move(loaded), settlement, handOver,
                                batchSize = firstLoadBatch_](std::stop_token stop) mutable {
        const auto items = listArchiveFolder(folder);
        auto reads = takeReadAhead(folder, items, ahead);
        const auto pack = openProductsPack(folder, packFile, ahead);
        ahead.reset();
        for (std::size_t begin = 0; begin < items.size() && !stop.stop_requested();) {
            const std::size_t end = std::min(items.size(), begin + batchSize);
            readMissingArchiveFolderItems(items, reads, begin, end, stop, pack.get());
            if (stop.stop_requested())
                return;
            const auto first = static_cast<std::ptrdiff_t>(begin), last = static_cast<std::ptrdiff_t>(end);
            auto batchItems = std::make_shared<std::vector<std::string>>(items.begin() + first, items.begin() + last);
            auto batchReads = std::make_shared<std::vector<std::optional<VDArchiveFolderItem>>>(
                std::make_move_iterator(reads.begin() + first), std::make_move_iterator(reads.begin() + last));
            handOver([this, settlement, batchItems, batchReads] {
                settleArchiveFolderBatch(*settlement, *batchItems, std::move(*batchReads));
                // The first batch is arranged, in a turn of its own, so that the list is not
                // empty while the rest is read; the views wait for every record, which the
                // settlement's end arranges. Arranging every batch took a large library's load
                // a third of a second longer.
                if (std::exchange(settlement->arrangementQueued, true))
                    return;
                settlement->turns.push_back([this] {
                    if (!gameController().content().empty())
                        gameController().rearrangeObjects();
                });
            });
            begin = end;
            batchSize = std::min(batchSize * 2, mostLoadBatch);
        }
        if (stop.stop_requested())
            return;
        // A pack that did not serve the whole folder is written anew once the load is done.
        auto stalePack = pack && !pack->isCurrentFor(items.size()) ? pack : nullptr;
        handOver([this, settlement, loaded = std::move(loaded), stalePack = std::move(stalePack)] {
            finishSettlement(*settlement);
            // The views waiting for the records show them; the repairs follow their frames.
            settlement->recordsSettled = true;
            for (auto &request : std::exchange(afterLoadedRecords_, {}))
                request(holdLoadTurns(settlement));
            // The audit's repairs; the load goes on until they are done.
            settlement->turns.push_back([this, settled = settlement.get()] { queueAuditRepairs(*settled); });
            settlement->turns.push_back([this] { recordsAudited_ = true; });
            for (const auto step : auditCompletion)
                settlement->turns.push_back([this, step, settled = settlement.get()] {
                    if (auto pass = (this->*step)())
                        queueFirst(*settled, passInSlices(std::move(*pass)));
                });
            settlement->turns.push_back([this, loaded, stalePack, ended = std::weak_ptr(settlement)] {
                if (auto held = ended.lock())
                    releaseInPieces(std::move(held));
                loadingGameData_ = false;
                loadGameDataComplete_ = true;
                for (auto &request : std::exchange(afterLoad_, {}))
                    request();
                if (loaded)
                    loaded();
                if (stalePack)
                    refreshProductsPack(stalePack);
            });
        });
    });
}

std::vector<std::function<void()>> VDGameManager::passInSlices(RecordPass pass)
{
    const auto games = std::make_shared<const Games>(gameController().content());
    std::vector<std::function<void()>> turns;
    if (pass.take)
        for (std::size_t from = 0; from < games->size(); from += auditSlice)
            turns.push_back([games, from, take = pass.take] {
                take(std::span<const Game>(*games).subspan(from, std::min(auditSlice, games->size() - from)));
            });
    if (pass.finish)
        turns.push_back(std::move(pass.finish));
    return turns;
}

void VDGameManager::queueFirst(VDLoadSettlement &settlement, std::vector<std::function<void()>> turns)
{
    settlement.turns.insert(settlement.turns.begin(), std::make_move_iterator(turns.begin()),
                            std::make_move_iterator(turns.end()));
}

void VDGameManager::queueAuditRepairs(VDLoadSettlement &settlement)
{
    std::vector<std::function<void()>> turns;
    for (const auto repair : auditRepairs)
        if (auto pass = (this->*repair)()) {
            auto repairTurns = passInSlices(std::move(*pass));
            turns.insert(turns.end(), std::make_move_iterator(repairTurns.begin()),
                         std::make_move_iterator(repairTurns.end()));
        }
    queueFirst(settlement, std::move(turns));
}

void VDGameManager::afterLoad(std::function<void()> request)
{
    if (!loadingGameData_) {
        request();
        return;
    }
    // Someone waits for the load now: it no longer steps aside for the click that asked.
    Platform::UserMotion::noteWorkAwaited();
    afterLoad_.push_back(std::move(request));
}

void VDGameManager::afterLoadedRecords(std::function<void(std::shared_ptr<void>)> request)
{
    const auto settlement = loadSettlement_.lock();
    if (!loadingGameData_ || !settlement) {
        request(nullptr);
        return;
    }
    // Someone waits for the records now: the load no longer steps aside for the click that asked.
    Platform::UserMotion::noteWorkAwaited();
    if (settlement->recordsSettled)
        request(holdLoadTurns(settlement));
    else
        afterLoadedRecords_.push_back(std::move(request));
}

std::shared_ptr<void> VDGameManager::holdLoadTurns(const std::shared_ptr<VDLoadSettlement> &settlement)
{
    ++settlement->turnHolds;
    // The hold keeps the load's turns (no turn is queued meanwhile), and lets go in a turn of
    // its own: a view may drop it while it is taken apart.
    return std::make_shared<LoadTurnHold>([this, alive = std::weak_ptr<bool>(alive_), settlement] {
        Platform::MainQueue::async([this, alive, settlement] {
            if (const auto live = alive.lock(); live && *live && --settlement->turnHolds == 0)
                takeLoadTurns(settlement);
        });
    });
}

void VDGameManager::takeLoadTurns(const std::shared_ptr<VDLoadSettlement> &settlement)
{
    if (recordsHeld_ || settlement->turnHolds > 0 || settlement->turnQueued || settlement->turns.empty())
        return;
    settlement->turnQueued = true;
    // A turn waits while the user scrolls: settling and arranging a batch takes longer than a frame.
    Platform::UserMotion::afterYield([this, alive = std::weak_ptr<bool>(alive_), settlement] {
        if (auto held = alive.lock(); !held || !*held)
            return;
        settlement->turnQueued = false;
        if (recordsHeld_ || settlement->turnHolds > 0 || settlement->turns.empty())
            return;
        auto turn = std::move(settlement->turns.front());
        settlement->turns.pop_front();
        turn();
        takeLoadTurns(settlement);
    });
}

void VDGameManager::refreshProductsPack(std::shared_ptr<VDArchivePackUse> used)
{
    const auto folder = productsFolder();
    const auto pack = productsPackFile();
    if (!folder || !pack || packWriter_.joinable())
        return;
    packWriter_ = std::jthread([folder = *folder, pack = *pack, old = std::move(used->pack),
                                racyWindow = context_.productsPackRacyWindow](std::stop_token stop) {
        VDWriteArchiveFolderPack(folder, pack, old, racyWindow, stop);
    });
}

void VDGameManager::stopLoading()
{
    if (loadWorker_.joinable()) {
        loadWorker_.request_stop();
        loadWorker_.join();
    }
    if (packWriter_.joinable()) {
        packWriter_.request_stop();
        packWriter_.join();
    }
    if (auto settlement = loadSettlement_.lock())
        settlement->turns.clear();
}

void VDGameManager::holdLoadedRecords()
{
    recordsHeld_ = true;
}

void VDGameManager::releaseLoadedRecords()
{
    if (!std::exchange(recordsHeld_, false))
        return;
    if (auto settlement = loadSettlement_.lock())
        takeLoadTurns(settlement);
}
