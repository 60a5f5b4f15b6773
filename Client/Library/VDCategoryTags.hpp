#pragma once

#include "Client/Games/VDGame.hpp"

#include <string>

// Whether the game's category tags (its tags as the sidebar's categories see them) hold the tag.
inline bool holdsCategoryTag(const VDGame &game, const std::string &tag)
{
    const auto tags = game.categoryTags();
    return tags.find(tag) != tags.end();
}
