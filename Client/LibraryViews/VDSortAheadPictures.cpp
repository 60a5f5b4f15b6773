#include "Client/LibraryViews/VDSortAheadPictures.hpp"

#include "Client/Games/VDArrayController.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

VDSortAheadPictures::VDSortAheadPictures(VDArrayController &list, Sources sources)
    : list_(list), sources_(std::move(sources))
{
}

void VDSortAheadPictures::arrangementChanged()
{
    sorts_ = sources_.sorts ? sources_.sorts() : std::vector<std::vector<VDSortDescriptor>>{};
    prepared_.clear();
    arrangement_ = list_.arrangementVersion();
    schedule(false);
}

void VDSortAheadPictures::stop()
{
    sorts_.clear();
    prepared_.clear();
}

void VDSortAheadPictures::schedule(bool afterMoreRead)
{
    if (waiting_ || everySortPrepared())
        return;
    waiting_ = true;
    auto next = [this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        // Never while the view moves or a click is being answered, however long: their frames
        // come first, and a sort's frames are drawn within the moment after the click.
        Platform::UserMotion::whenQuiet([this, alive] {
            if (alive.expired())
                return;
            waiting_ = false;
            prepareNextSort();
        });
    };
    if (afterMoreRead)
        list_.afterReadingAhead(std::move(next));
    else
        next();
}

void VDSortAheadPictures::prepareNextSort()
{
    // Arranged anew meanwhile: the view asks again for the new arrangement.
    if (list_.arrangementVersion() != arrangement_ || !sources_.shownArt())
        return;
    // The next sort whose values are read; the others wait for theirs.
    for (const auto &sort : sorts_)
        if (!sort.empty() && !preparedAlready(sort) && prepare(sort, VDGame::Need::Ahead)) {
            schedule(false);
            return;
        }
    // None is read yet, unless none ever will be (the list reads no more).
    if (!list_.sortsAllReadAhead())
        schedule(true);
}

bool VDSortAheadPictures::preparedAlready(const std::vector<VDSortDescriptor> &sort) const
{
    return prepared_.count({sort.front().key, sort.front().ascending}) > 0;
}

bool VDSortAheadPictures::everySortPrepared() const
{
    // Not a count: a click prepares its own sort, which may be none of those read ahead.
    return std::all_of(sorts_.begin(), sorts_.end(),
                       [this](const auto &sort) { return sort.empty() || preparedAlready(sort); });
}

void VDSortAheadPictures::prepareNow(const std::vector<VDSortDescriptor> &sort)
{
    // Made ahead at rest: the click costs no second partial sort.
    if (sources_.shownArt() && !sort.empty() && !preparedAlready(sort))
        prepare(sort, VDGame::Need::Now);
}

bool VDSortAheadPictures::prepare(const std::vector<VDSortDescriptor> &sort, VDGame::Need need)
{
    const std::size_t count = sources_.rowsInSight ? sources_.rowsInSight() : 0;
    const auto first = list_.firstArrangedUnder(sort, count);
    // Found from the values read ahead; none while those are still being read.
    if (first.empty() || sort.empty())
        return false;
    prepared_.insert({sort.front().key, sort.front().ascending});
    fetchPicturesOf(first, need);
    return true;
}

void VDSortAheadPictures::prepareInSight(std::size_t firstRow)
{
    if (!sources_.shownArt())
        return;
    const auto &arranged = list_.arrangedObjects();
    const std::size_t count = std::min(sources_.rowsInSight ? sources_.rowsInSight() : 0, arranged.size());
    // A list narrowed below the place shown: the table shows its last rows.
    firstRow = std::min(firstRow, arranged.size() - count);
    const auto from = arranged.begin() + std::ptrdiff_t(firstRow);
    fetchPicturesOf({from, from + std::ptrdiff_t(count)}, VDGame::Need::Now);
}

void VDSortAheadPictures::fetchPicturesOf(const std::vector<std::shared_ptr<VDGame>> &games, VDGame::Need need)
{
    for (const auto &game : games) {
        // The picture is fetched as a row's is (one for later behind those shown now); its
        // texture is made once it is here, for an art view then on screen.
        game->boxshotImageWhenFetched(
            [this, alive = std::weak_ptr<bool>(alive_), weak = std::weak_ptr<VDGame>(game)](
                const Platform::ImageRef &picture) {
                const auto held = weak.lock();
                if (alive.expired() || !held || !picture)
                    return;
                if (const auto *art = sources_.shownArt())
                    art->prepareTextureFor(held->boxshotImageWithBadge());
            },
            need);
    }
}
