#pragma once
// The box-art column "image" stays first: a header drag that leaves it elsewhere is undone.
// Needs no display.

#include <optional>
#include <string>
#include <vector>

namespace ColumnOrderRule {

inline constexpr const char *firstColumn = "image";

// The order to put back after the columns went from `before` to `after`; nullopt when
// `after` may stay.
std::optional<std::vector<std::string>> repair(const std::vector<std::string> &before,
                                               const std::vector<std::string> &after);

} // namespace ColumnOrderRule
