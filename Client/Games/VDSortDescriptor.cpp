#include "Client/Games/VDSortDescriptor.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/CategoryTags.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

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

// A number's bits turned so that they order as the numbers do (0 and -0 alike).
std::uint64_t orderedBits(double number)
{
    if (number == 0)
        number = 0;
    const auto bits = std::bit_cast<std::uint64_t>(number);
    return bits & (1ull << 63) ? ~bits : bits | (1ull << 63);
}

// Eight bytes of a text from an offset, the first one highest; zero bytes past its end.
std::uint64_t textWord(const std::string &text, std::size_t offset = 0)
{
    std::uint64_t word = 0;
    for (std::size_t i = offset; i < offset + 8; ++i)
        word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return word;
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
    auto descriptor = gameSortDescriptor("gameSortByLastPlayed", ascending, &VDGame::gameSortByLastPlayed,
                                         &VDGameSort::compareLastPlayed);
    // Played games first whichever the direction, by date that way; the others by title, A to Z.
    descriptor.head = [ascending](const VDSortValue &value) {
        const auto &sort = std::get<VDGameSort>(value);
        const std::string &title = sort.title();
        if (const auto date = sort.sortObj().date()) {
            const std::uint64_t word = orderedBits(date->secondsSince1970);
            return VDSortHead{0, ascending ? word : ~word, &title, 0, false};
        }
        // The first word keeps seven and a half bytes of the title, the second the next eight.
        return VDSortHead{(1ull << 63) | (textWord(title) >> 1), textWord(title, 7), &title, 15, false};
    };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByCategoryName(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByCategoryName", ascending, &VDGame::gameSortByCategoryName,
                                         &VDGameSort::compareCategoryName);
    descriptor.isOrdered = [](const VDSortValue &value) {
        return std::get<VDGameSort>(value).sortObj().string() != nullptr;
    };
    // The category that way, ties to the title.
    descriptor.head = [ascending](const VDSortValue &value) {
        const std::string &category = *std::get<VDGameSort>(value).sortObj().string();
        const VDSortHead words{textWord(category), textWord(category, 8)};
        return ascending ? words : VDSortHead{~words.first, ~words.second};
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
    auto descriptor = VDSortDescriptor{"allocatedSizeOnDisk", ascending,
                                       [](const VDGame &game) {
                                           return VDSortValue(std::in_place_type<Platform::Value>,
                                                              game.allocatedSizeOnDisk());
                                       },
                                       [](const VDSortValue &a, const VDSortValue &b) {
                                           const double x = std::get<Platform::Value>(a).doubleValue();
                                           const double y = std::get<Platform::Value>(b).doubleValue();
                                           return x < y ? -1 : (x > y ? 1 : 0);
                                       }};
    // A size that is no number equals every other one.
    descriptor.isOrdered = [](const VDSortValue &value) {
        return !std::isnan(std::get<Platform::Value>(value).doubleValue());
    };
    descriptor.head = [ascending](const VDSortValue &value) {
        const std::uint64_t word = orderedBits(std::get<Platform::Value>(value).doubleValue());
        return VDSortHead{ascending ? word : ~word, 0, nullptr, 0, true};
    };
    return descriptor;
}
