#pragma once
// The sort object of a game record's sort keys: the value to sort by paired with the
// game's title. Its comparators order by the value and break ties by title so that games
// with equal values read A to Z whichever way the list is sorted; they read the current
// category and the direction of the first sort descriptor from the shared game list.
//
// The comparators are not a strict weak ordering (a missing index equals everything); sort
// with VDStableMergeSort, never std::sort.

#include "Platform/Core/Value.hpp"

#include <string>

class VDGameSort {
  public:
    VDGameSort(Platform::Value sortObj, std::string title)
        : sortObj_(std::move(sortObj)), title_(std::move(title))
    {
    }

    const Platform::Value &sortObj() const { return sortObj_; }
    const std::string &title() const { return title_; }

    // Negative when this sorts first in an ascending sort, 0, or positive.
    int compareCategoryTags(const VDGameSort &other) const;
    // As compareCategoryTags, for a sort object that is the shown category's index itself
    // (null when the record has none), taken out of the tags once per read.
    int compareShownCategoryIndex(const VDGameSort &other) const;
    int compareLastPlayed(const VDGameSort &other) const;
    int compareCategoryName(const VDGameSort &other) const;
    int compareAction(const VDGameSort &other) const;

  private:
    int titleTieBreak(const VDGameSort &other) const;

    Platform::Value sortObj_;
    std::string title_;
};
