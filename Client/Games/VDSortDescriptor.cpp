#include "Client/Games/VDSortDescriptor.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/CategoryTags.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"

namespace {

using SortComparator = int (VDGameSort::*)(const VDGameSort &) const;

// The shown category of the shared list, which the sort objects consult.
std::string sharedCategory()
{
    const auto *list = VDGameArrayController::sharedController();
    if (!list)
        return "no list";
    return list->currentTag() ? "tag:" + *list->currentTag() : "no tag";
}

// The sort objects' comparators read the shown category and the shared list's direction.
std::string sharedCategoryAndDirection()
{
    const auto *list = VDGameArrayController::sharedController();
    return sharedCategory() + (list && list->isFirstSortDescriptorAscending() ? " up" : " down");
}

VDSortDescriptor gameSortDescriptor(const char *key, bool ascending, VDGameSort (VDGame::*sortKey)() const,
                                    SortComparator comparator)
{
    VDSortDescriptor descriptor{key, ascending,
                                [sortKey](const VDGame &game) { return VDSortValue((game.*sortKey)()); },
                                [comparator](const VDSortValue &a, const VDSortValue &b) {
                                    return (std::get<VDGameSort>(a).*comparator)(std::get<VDGameSort>(b));
                                }};
    descriptor.compareContext = sharedCategoryAndDirection;
    return descriptor;
}

} // namespace

VDSortDescriptor VDSortDescriptor::title(bool ascending)
{
    // Folded once per record, not once per comparison.
    auto descriptor = VDSortDescriptor{
        "title", ascending,
        [](const VDGame &game) { return VDSortValue(CStrings::caseFolded(game.title())); },
        [](const VDSortValue &a, const VDSortValue &b) {
            const int result = std::get<std::string>(a).compare(std::get<std::string>(b));
            return result < 0 ? -1 : (result > 0 ? 1 : 0);
        }};
    descriptor.comparesTextBytes = true;
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByCategoryTags(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByCategoryTags", ascending, &VDGame::gameSortByCategoryTags,
                                         &VDGameSort::compareShownCategoryIndex);
    // The comparator looks up only the shown category's index, and the category holds still
    // while the list is arranged: take that index out once per read.
    descriptor.read = [](const VDGame &game) {
        const auto *list = VDGameArrayController::sharedController();
        Platform::Value index;
        if (list && list->currentTag()) {
            const Platform::Dictionary tags = game.categoryTags();
            if (const auto *entry = Platform::find(tags, *list->currentTag()))
                index = *entry;
        }
        return VDSortValue(VDGameSort(std::move(index), game.title()));
    };
    descriptor.readContext = sharedCategory;
    // A record without an index in the shown category equals every other one.
    descriptor.isOrdered = [](const VDSortValue &value) {
        const auto *list = VDGameArrayController::sharedController();
        return !list || !list->currentTag() || !std::get<VDGameSort>(value).sortObj().isNull();
    };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByLastPlayed(bool ascending)
{
    return gameSortDescriptor("gameSortByLastPlayed", ascending, &VDGame::gameSortByLastPlayed,
                              &VDGameSort::compareLastPlayed);
}

VDSortDescriptor VDSortDescriptor::gameSortByCategoryName(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByCategoryName", ascending, &VDGame::gameSortByCategoryName,
                                         &VDGameSort::compareCategoryName);
    descriptor.isOrdered = [](const VDSortValue &value) {
        return std::get<VDGameSort>(value).sortObj().string() != nullptr;
    };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByAction(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByAction", ascending, &VDGame::gameSortByAction,
                                         &VDGameSort::compareAction);
    // The action follows the running and launch state too, which the revision does not count.
    descriptor.valueFollowsRevision = false;
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::categoryTags(bool ascending)
{
    auto descriptor =
        VDSortDescriptor{"categoryTags", ascending,
                         [](const VDGame &game) {
                             return VDSortValue(std::in_place_type<Platform::Value>, game.categoryTags());
                         },
                         [](const VDSortValue &a, const VDSortValue &b) {
                             static const Platform::Dictionary none;
                             const auto *x = std::get<Platform::Value>(a).dictionary();
                             const auto *y = std::get<Platform::Value>(b).dictionary();
                             return CategoryTags::compareCategoryTags(x ? *x : none, y ? *y : none);
                         }};
    descriptor.compareContext = sharedCategory;
    // Whole dictionaries compared entry by entry: no binary search over them.
    descriptor.isOrdered = [](const VDSortValue &) { return false; };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::allocatedSizeOnDisk(bool ascending)
{
    return VDSortDescriptor{"allocatedSizeOnDisk", ascending,
                            [](const VDGame &game) {
                                return VDSortValue(std::in_place_type<Platform::Value>,
                                                   game.allocatedSizeOnDisk());
                            },
                            [](const VDSortValue &a, const VDSortValue &b) {
                                const double x = std::get<Platform::Value>(a).doubleValue();
                                const double y = std::get<Platform::Value>(b).doubleValue();
                                return x < y ? -1 : (x > y ? 1 : 0);
                            }};
}
