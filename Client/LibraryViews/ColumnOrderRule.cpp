/*
 * Compares the column order before and after a change and returns a corrected one only when the
 * box-art column is present but not first.
 */
#include "Client/LibraryViews/ColumnOrderRule.hpp"

#include <algorithm>

namespace ColumnOrderRule {

std::optional<std::vector<std::string>> repair(const std::vector<std::string> &before,
                                               const std::vector<std::string> &after)
{
    const auto image = std::find(after.begin(), after.end(), firstColumn);
    if (image == after.end() || image == after.begin())
        return std::nullopt;
    // The same columns as before, with "image" first then: undo the move.
    if (!before.empty() && before.front() == firstColumn &&
        std::is_permutation(before.begin(), before.end(), after.begin(), after.end()))
        return before;
    std::vector<std::string> fixed = after;
    // Moves only the image column, keeping the others in order: name, image, date becomes image,
    // name, date.
    std::rotate(fixed.begin(), fixed.begin() + (image - after.begin()),
                fixed.begin() + (image - after.begin()) + 1);
    return fixed;
}

} // namespace ColumnOrderRule
