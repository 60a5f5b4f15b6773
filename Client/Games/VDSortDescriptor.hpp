#pragma once
// One sort key of the game list: the record's value for the key, read once per record and
// rearrangement, and the comparator that orders two such values. A descending descriptor
// reverses the comparator's result.

#include "Client/Games/VDGameSort.hpp"
#include "Platform/Core/Value.hpp"

#include <functional>
#include <string>
#include <variant>

class VDGame;

using VDSortValue = std::variant<std::monostate, std::string, Platform::Value, VDGameSort>;

struct VDSortDescriptor {
    std::string key;
    bool ascending = true;
    std::function<VDSortValue(const VDGame &)> read;
    std::function<int(const VDSortValue &, const VDSortValue &)> compare;

    // The list's default: "title", ignoring case.
    static VDSortDescriptor title(bool ascending = true);
    // The record's sort keys with the sort objects' comparators.
    static VDSortDescriptor gameSortByCategoryTags(bool ascending = true);
    static VDSortDescriptor gameSortByLastPlayed(bool ascending = true);
    static VDSortDescriptor gameSortByCategoryName(bool ascending = true);
    static VDSortDescriptor gameSortByAction(bool ascending = true);
    // The installed size; records without one sort as 0.
    static VDSortDescriptor allocatedSizeOnDisk(bool ascending = true);
    // The tag dictionary itself, by the shown category's entries only.
    static VDSortDescriptor categoryTags(bool ascending = true);

    // The comparator's result turned by the direction.
    int orderOf(const VDSortValue &a, const VDSortValue &b) const
    {
        const int result = compare(a, b);
        return ascending ? result : -result;
    }
};
