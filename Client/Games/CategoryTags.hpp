#pragma once
// Comparison of two tag dictionaries (tag -> manual position) by their entries for the
// category the shared game list shows; equal when there is none or either entry is missing.

#include "Platform/Core/Value.hpp"

namespace CategoryTags {

int compareCategoryTags(const Platform::Dictionary &tags, const Platform::Dictionary &other);

} // namespace CategoryTags
