#pragma once
// Which sidebar row takes a game dragged from My Games: only while My Games is the section
// shown, only a category of its own list from the first custom row on, and only one with a
// tag to give. The answer is that tag.

#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"

#include <optional>
#include <string>

std::optional<std::string> VDSidebarDropTag(const VDCategoryTree &tree, std::size_t parent,
                                            std::optional<std::size_t> row);
