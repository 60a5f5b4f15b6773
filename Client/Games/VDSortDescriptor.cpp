#include "Client/Games/VDSortDescriptor.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/CategoryTags.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"

namespace {

using SortComparator = int (VDGameSort::*)(const VDGameSort &) const;

VDSortDescriptor gameSortDescriptor(const char *key, bool ascending, VDGameSort (VDGame::*sortKey)() const,
                                    SortComparator comparator)
{
    return VDSortDescriptor{
        key, ascending, [sortKey](const VDGame &game) { return VDSortValue((game.*sortKey)()); },
        [comparator](const VDSortValue &a, const VDSortValue &b) {
            return (std::get<VDGameSort>(a).*comparator)(std::get<VDGameSort>(b));
        }};
}

} // namespace

VDSortDescriptor VDSortDescriptor::title(bool ascending)
{
    // Folded once per record, not once per comparison.
    return VDSortDescriptor{"title", ascending,
                            [](const VDGame &game) { return VDSortValue(CStrings::caseFolded(game.title())); },
                            [](const VDSortValue &a, const VDSortValue &b) {
                                const int result = std::get<std::string>(a).compare(std::get<std::string>(b));
                                return result < 0 ? -1 : (result > 0 ? 1 : 0);
                            }};
}

VDSortDescriptor VDSortDescriptor::gameSortByCategoryTags(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByCategoryTags", ascending, &VDGame::gameSortByCategoryTags,
                                         &VDGameSort::compareCategoryTags);
    // The comparator looks up only the shown category's index, and the category holds still
    // while the list is arranged: keep that entry alone, so each comparison searches one.
    descriptor.read = [](const VDGame &game) {
        const auto *list = VDGameArrayController::sharedController();
        if (!list || !list->currentTag())
            return VDSortValue(game.gameSortByCategoryTags());
        const std::string &tag = *list->currentTag();
        Platform::Dictionary shown;
        Platform::Dictionary tags = game.categoryTags();
        if (auto entry = tags.find(tag); entry != tags.end())
            shown.insert(tags.extract(entry));
        return VDSortValue(VDGameSort(Platform::Value(std::move(shown)), game.title()));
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
    return gameSortDescriptor("gameSortByCategoryName", ascending, &VDGame::gameSortByCategoryName,
                              &VDGameSort::compareCategoryName);
}

VDSortDescriptor VDSortDescriptor::gameSortByAction(bool ascending)
{
    return gameSortDescriptor("gameSortByAction", ascending, &VDGame::gameSortByAction, &VDGameSort::compareAction);
}

VDSortDescriptor VDSortDescriptor::categoryTags(bool ascending)
{
    return VDSortDescriptor{"categoryTags", ascending,
                            [](const VDGame &game) { return VDSortValue(std::in_place_type<Platform::Value>, game.categoryTags()); },
                            [](const VDSortValue &a, const VDSortValue &b) {
                                static const Platform::Dictionary none;
                                const auto *x = std::get<Platform::Value>(a).dictionary();
                                const auto *y = std::get<Platform::Value>(b).dictionary();
                                return CategoryTags::compareCategoryTags(x ? *x : none, y ? *y : none);
                            }};
}

VDSortDescriptor VDSortDescriptor::allocatedSizeOnDisk(bool ascending)
{
    return VDSortDescriptor{"allocatedSizeOnDisk", ascending,
                            [](const VDGame &game) {
                                return VDSortValue(std::in_place_type<Platform::Value>, game.allocatedSizeOnDisk());
                            },
                            [](const VDSortValue &a, const VDSortValue &b) {
                                const double x = std::get<Platform::Value>(a).doubleValue();
                                const double y = std::get<Platform::Value>(b).doubleValue();
                                return x < y ? -1 : (x > y ? 1 : 0);
                            }};
}
