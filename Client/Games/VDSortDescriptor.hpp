#pragma once
// One sort key of the game list: the record's value for the key and the comparator that
// orders two such values. A descending descriptor reverses the comparator's result. The list
// keeps each record's value until the record's revision moves or one of the contexts
// changes, so a descriptor names everything besides the record that its read and compare
// consult.

#include "Client/Games/VDGameSort.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

class VDGame;

using VDSortValue = std::variant<std::monostate, std::string, Platform::Value, VDGameSort>;
// What orders sort values as far as it goes (see VDSortDescriptor::head): two words, then,
// where both have one, the bytes of a text from an offset (ties there are ties).
struct VDSortHead {
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    const std::string *rest = nullptr;
    std::size_t restFrom = 0;
    // The words hold the whole value: two values with equal whole heads are equal.
    bool whole = false;
    // False for a value the words cannot stand for: the descriptor orders it against every other.
    bool known = true;
};

struct VDSortDescriptor {
    std::string key;
    bool ascending = true;
    std::function<VDSortValue(const VDGame &)> read;
    std::function<int(const VDSortValue &, const VDSortValue &)> compare;
    // What read and compare consult besides the record (the shown category, the shared
    // list's direction); empty: nothing.
    std::function<std::string()> readContext = {};
    std::function<std::string()> compareContext = {};
    // False where the value comes from state the record's revision does not follow.
    bool valueFollowsRevision = true;
    // Read (and isOrdered) consult the record alone, through its own lock: records may then
    // be read on two threads at once.
    bool readsRecordOnly = false;
    // Whether compare orders the value against every other one as a strict weak order; a
    // value that equals everything (a missing index) is not. Empty: always.
    std::function<bool(const VDSortValue &)> isOrdered = {};
    // The value is a std::string and compare orders it byte by byte: a sort may then compare
    // the kept strings themselves, without calling compare.
    bool comparesTextBytes = false;
    // A head per value that orders values as orderOf does wherever it tells them apart (equal
    // heads leave the order to orderOf unless both hold their whole values or a text to go on
    // with, ordered as orderOf orders those values), for values in order: a sort then compares
    // numbers and bytes where it can. The text stays the value's. Empty: none.
    std::function<VDSortHead(const VDSortValue &)> head = {};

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
