#include "Client/Games/VDGameSort.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameArrayController.hpp"

namespace {

using Platform::Value;

template <typename T> int threeWay(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Value &a, const Value &b)
{
    if (a.type() == Value::Type::Integer && b.type() == Value::Type::Integer)
        return threeWay(a.integerValue(), b.integerValue());
    return threeWay(a.doubleValue(), b.doubleValue());
}

// The order of two indexes into result; false (result 0) when either is missing, for a
// missing index equals everything.
bool compareIndexes(const Value &a, const Value &b, int &result)
{
    if (a.isNull() || b.isNull()) {
        result = 0;
        return false;
    }
    result = compareNumbers(a, b);
    return true;
}

// Plain comparison by character codes: upper case before lower case.
int compareStrings(const std::string &a, const std::string &b)
{
    const int result = a.compare(b);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Whether the first sort descriptor of the shared list is ascending; none counts as not.
bool listSortsAscending()
{
    const auto *list = VDGameArrayController::sharedController();
    return list && list->isFirstSortDescriptorAscending();
}

} // namespace

int VDGameSort::titleTieBreak(const VDGameSort &other) const
{
    // The descriptor reverses a descending result again, so ties read A to Z both ways.
    return listSortsAscending() ? compareStrings(title_, other.title_) : compareStrings(other.title_, title_);
}

int VDGameSort::compareCategoryTags(const VDGameSort &other) const
{
    int result = 0;
    const auto *list = VDGameArrayController::sharedController();
    if (list && list->currentTag()) {
        const std::string &tag = *list->currentTag();
        const auto *mine = sortObj_.dictionary();
        const auto *theirs = other.sortObj_.dictionary();
        const Value *a = mine ? Platform::find(*mine, tag) : nullptr;
        const Value *b = theirs ? Platform::find(*theirs, tag) : nullptr;
        if (b)
            result = a ? compareNumbers(*a, *b) : 0;
        if (!a || !b)
            VDLog(VDLogLevelWarning, "compareCategoryTags detected missing index");
    }
    return result != 0 ? result : titleTieBreak(other);
}

int VDGameSort::compareShownCategoryIndex(const VDGameSort &other) const
{
    int result = 0;
    const auto *list = VDGameArrayController::sharedController();
    if (list && list->currentTag() && !compareIndexes(sortObj_, other.sortObj_, result))
        VDLog(VDLogLevelWarning, "compareCategoryTags detected missing index");
    return result != 0 ? result : titleTieBreak(other);
}

int VDGameSort::compareCategoryName(const VDGameSort &other) const
{
    int result = 0;
    const std::string *a = sortObj_.string();
    const std::string *b = other.sortObj_.string();
    if (b)
        result = a ? compareStrings(*a, *b) : 0;
    if (!a || !b)
        VDLog(VDLogLevelWarning, "compareCategoryName detected missing index");
    return result != 0 ? result : titleTieBreak(other);
}

int VDGameSort::compareAction(const VDGameSort &other) const
{
    int result = 0;
    if (!compareIndexes(sortObj_, other.sortObj_, result))
        VDLog(VDLogLevelWarning, "compareAction detected missing index");
    return result != 0 ? result : titleTieBreak(other);
}

int VDGameSort::compareLastPlayed(const VDGameSort &other) const
{
    const bool ascending = listSortsAscending();
    const auto mine = sortObj_.date();
    const auto theirs = other.sortObj_.date();
    int result = 0;
    // Dated games come first whichever way the descriptor turns the result.
    if (mine && !theirs)
        result = ascending ? -1 : 1;
    else if (!mine && theirs)
        result = ascending ? 1 : -1;
    else if (mine && theirs)
        result = threeWay(mine->secondsSince1970, theirs->secondsSince1970);
    return result != 0 ? result : titleTieBreak(other);
}
