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
    next_ = 0;
    prepared_.clear();
    arrangement_ = list_.arrangementVersion();
    schedule();
}

void VDSortAheadPictures::stop()
{
    sorts_.clear();
    next_ = 0;
    prepared_.clear();
}

void VDSortAheadPictures::schedule()
{
    if (waiting_ || next_ >= sorts_.size())
        return;
    waiting_ = true;
    // After the values are read, and behind whatever the user does: this is work for later.
    list_.afterSortsReadAhead([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        // Never while the view moves, however long: a scroll's frames come first.
        Platform::UserMotion::afterYield([this, alive] {
            Platform::UserMotion::whenStill([this, alive] {
                if (alive.expired())
                    return;
                waiting_ = false;
                prepareNextSort();
            });
        });
    });
}

void VDSortAheadPictures::prepareNextSort()
{
    // Arranged anew meanwhile: the view asks again for the new arrangement.
    if (next_ >= sorts_.size() || list_.arrangementVersion() != arrangement_ || !sources_.shownArt())
        return;
    prepare(sorts_[next_]);
    ++next_;
    schedule();
}

void VDSortAheadPictures::prepareNow(const std::vector<VDSortDescriptor> &sort)
{
    // Made ahead at rest: the click costs no second partial sort.
    if (sources_.shownArt() && !sort.empty() && !prepared_.count({sort.front().key, sort.front().ascending}))
        prepare(sort);
}

void VDSortAheadPictures::prepare(const std::vector<VDSortDescriptor> &sort)
{
    const std::size_t count = sources_.rowsInSight ? sources_.rowsInSight() : 0;
    const auto first = list_.firstArrangedUnder(sort, count);
    // Found from the values read ahead; none while those are still being read.
    if (!first.empty() && !sort.empty())
        prepared_.insert({sort.front().key, sort.front().ascending});
    fetchPicturesOf(first);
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
    fetchPicturesOf({from, from + std::ptrdiff_t(count)});
}

void VDSortAheadPictures::fetchPicturesOf(const std::vector<std::shared_ptr<VDGame>> &games)
{
    for (const auto &game : games) {
        // The picture is fetched as a row's is; its texture is made once it is here, for an art
        // view then on screen.
        game->boxshotImageWhenFetched([this, alive = std::weak_ptr<bool>(alive_),
                                       weak = std::weak_ptr<VDGame>(game)](const Platform::ImageRef &picture) {
            const auto held = weak.lock();
            if (alive.expired() || !held || !picture)
                return;
            if (const auto *art = sources_.shownArt())
                art->prepareTextureFor(held->boxshotImageWithBadge());
        });
    }
}
