#pragma once
// A stable bottom-up merge sort that stays within its ranges whatever the comparator
// answers: the game sort orders are not strict weak orderings (a missing index equals
// everything), which std::sort and std::stable_sort may not be given. Each merge step
// takes from the right only when the comparator says it sorts strictly first, so equal
// and inconsistent pairs keep their order.

#include <algorithm>
#include <cstddef>
#include <vector>

// The merge runs through buffer, which is kept for the next sort.
template <typename T, typename Compare>
void VDStableMergeSort(std::vector<T> &items, std::vector<T> &buffer, Compare compare) // compare(a, b) < 0: a first
{
    const std::size_t count = items.size();
    if (count < 2)
        return;
    buffer.resize(count);
    std::vector<T> *from = &items;
    std::vector<T> *to = &buffer;
    for (std::size_t width = 1; width < count; width *= 2) {
        for (std::size_t left = 0; left < count; left += 2 * width) {
            const std::size_t middle = std::min(left + width, count);
            const std::size_t right = std::min(left + 2 * width, count);
            std::size_t i = left;
            std::size_t j = middle;
            std::size_t k = left;
            while (i < middle && j < right)
                (*to)[k++] = compare((*from)[j], (*from)[i]) < 0 ? std::move((*from)[j++]) : std::move((*from)[i++]);
            while (i < middle)
                (*to)[k++] = std::move((*from)[i++]);
            while (j < right)
                (*to)[k++] = std::move((*from)[j++]);
        }
        std::swap(from, to);
    }
    if (from != &items)
        items.swap(buffer);
}

template <typename T, typename Compare>
void VDStableMergeSort(std::vector<T> &items, Compare compare) // compare(a, b) < 0: a first
{
    std::vector<T> buffer;
    VDStableMergeSort(items, buffer, compare);
}
