/*
 * Names the tag a game dropped on a row would give, or none. Section and row are both checked
 * against their list's size before the child and its tag are read.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarDropRule.hpp"

std::optional<std::string> VDSidebarDropTag(const VDCategoryTree &tree, std::size_t parent,
                                            std::optional<std::size_t> row)
{
    if (parent != VDCategorySectionMyGames || tree.selectedParentIndex() != parent || !row ||
        *row < VDCategoryFirstCustomRow || parent >= tree.parents().size())
        return std::nullopt;
    const auto &children = tree.parents()[parent]->children;
    if (*row >= children.size())
        return std::nullopt;
    const auto &tag = children[*row]->tag;
    if (!tag || tag->empty())
        return std::nullopt;
    return tag;
}
