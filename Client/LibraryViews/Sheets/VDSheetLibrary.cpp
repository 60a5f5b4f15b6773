/*
 * Answers two membership questions by a linear search of a fresh games() list; null entries never
 * match a tag.
 */
#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"

#include "Client/Games/VDGame.hpp"

#include <algorithm>

bool VDSheetLibrary::containsGameTaggedWith(const std::string &tag) const
{
    const auto all = games();
    return std::any_of(all.begin(), all.end(),
                       [&](const Game &game) { return game && game->isTaggedWith(tag); });
}

bool VDSheetLibrary::contains(const Game &game) const
{
    const auto all = games();
    // Compares pointers, not titles; null is never contained.
    return game && std::find(all.begin(), all.end(), game) != all.end();
}
