#include "Client/Games/VDSortDescriptor.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Games/CategoryTags.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"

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

// The direction of the shared list's first sort descriptor, which the sort objects'
// comparators read; none counts as down.
bool sharedListAscending()
{
    const auto *list = VDGameArrayController::sharedController();
    return list && list->isFirstSortDescriptorAscending();
}

// The sort objects' comparators read the shown category and the shared list's direction.
std::string sharedCategoryAndDirection()
{
    return sharedCategory() + (sharedListAscending() ? " up" : " down");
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

// The head of a sort object whose value orders as `word` does (turned for a descending sort)
// and whose ties the comparators break by title, A to Z whichever the direction: the title's
// first bytes, then the whole title. Where the shared list runs the other way from the
// descriptor the titles run backwards, and the descriptor breaks the ties itself.
VDSortHead headThenTitle(std::uint64_t word, bool ascending, const VDGameSort &sort)
{
    const std::uint64_t first = ascending ? word : ~word;
    if (ascending != sharedListAscending())
        return VDSortHead{first};
    return VDSortHead{first, textWord(sort.title()), &sort.title(), 0, false};
}

// The same for a value that orders as a number below 256 does: the number takes the first
// word's highest byte, the title's first fifteen bytes the rest of the two words.
VDSortHead headOfSmallNumberThenTitle(std::int64_t number, bool ascending, const VDGameSort &sort)
{
    if (number < 0 || number > 255)
        return VDSortHead{0, 0, nullptr, 0, false, false};
    const std::uint64_t place = std::uint64_t(ascending ? number : 255 - number) << 56;
    if (ascending != sharedListAscending())
        return VDSortHead{place};
    const std::string &title = sort.title();
    return VDSortHead{place | (textWord(title) >> 8), textWord(title, 7), &title, 0, false};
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
    descriptor.readsRecordOnly = true;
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
    // The index that way, ties by title; without a shown category, the title alone. An index
    // a double cannot hold exactly goes to the comparator.
    descriptor.head = [ascending](const VDSortValue &value) {
        const auto &sort = std::get<VDGameSort>(value);
        const auto *list = VDGameArrayController::sharedController();
        if (!list || !list->currentTag())
            return headOfSmallNumberThenTitle(0, ascending, sort);
        const Platform::Value &index = sort.sortObj();
        constexpr std::int64_t exact = std::int64_t(1) << 53;
        const bool known = (index.isInteger() && index.integerValue() <= exact && index.integerValue() >= -exact) ||
                           (index.isReal() && !std::isnan(index.doubleValue()));
        if (!known)
            return VDSortHead{0, 0, nullptr, 0, false, false};
        return headThenTitle(orderedBits(index.doubleValue()), ascending, sort);
    };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByLastPlayed(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByLastPlayed", ascending, &VDGame::gameSortByLastPlayed,
                                         &VDGameSort::compareLastPlayed);
    descriptor.readsRecordOnly = true;
    // Played games first whichever the direction, by date that way; the others by title, A to Z.
    // Where the shared list runs the other way, whose direction the comparator follows, the
    // comparator orders them all.
    descriptor.head = [ascending](const VDSortValue &value) {
        if (ascending != sharedListAscending())
            return VDSortHead{0, 0, nullptr, 0, false, false};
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
    descriptor.readsRecordOnly = true;
    descriptor.isOrdered = [](const VDSortValue &value) {
        return std::get<VDGameSort>(value).sortObj().string() != nullptr;
    };
    // The category that way, ties to the title. Two words hold a category of sixteen bytes
    // without a zero byte whole: equal words then mean equal categories, and the titles decide.
    descriptor.head = [ascending](const VDSortValue &value) {
        const auto &sort = std::get<VDGameSort>(value);
        const std::string &category = *sort.sortObj().string();
        VDSortHead words{textWord(category), textWord(category, 8)};
        if (category.size() <= 16 && category.find('\0') == std::string::npos &&
            ascending == sharedListAscending()) {
            words.rest = &sort.title();
            words.restFrom = 0;
        }
        if (!ascending) {
            words.first = ~words.first;
            words.second = ~words.second;
        }
        return words;
    };
    return descriptor;
}

VDSortDescriptor VDSortDescriptor::gameSortByAction(bool ascending)
{
    auto descriptor = gameSortDescriptor("gameSortByAction", ascending, &VDGame::gameSortByAction,
                                         &VDGameSort::compareAction);
    // The action follows the record and, besides it, whether the client is online and whether
    // the download queue runs: a value read stays good under the same two until its record
    // changes, and a header click reads only the records changed since.
    descriptor.readContext = [] {
        const auto services = VDGameServices::current();
        const bool queueActive = services->isDownloadQueueActive && services->isDownloadQueueActive();
        return std::string(services->online() ? "online" : "offline") + (queueActive ? " queue" : " held");
    };
    // The action's place that way, ties by title.
    descriptor.head = [ascending](const VDSortValue &value) {
        const auto &sort = std::get<VDGameSort>(value);
        return headOfSmallNumberThenTitle(sort.sortObj().integerValue(), ascending, sort);
    };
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
    descriptor.readsRecordOnly = true;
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
