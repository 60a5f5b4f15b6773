/*
 * Passes the library manager's list operations straight to the game array controller. No list, tag
 * or filter is kept here, so the controller stays the single holder of that state. Calls run on
 * the caller's thread, and no rearranging or filter rebuild is added after a change.
 */
#include "Client/App/VDGameListLibrarySeam.hpp"

#include "Client/Games/VDGameArrayController.hpp"

std::vector<VDLibraryGameList::Game> VDGameListLibrarySeam::content() const
{
    // The vector is returned by value, so adding to it or erasing from it does not change the
    // controller's list.
    return controller_.content();
}

std::vector<VDLibraryGameList::Game> VDGameListLibrarySeam::arrangedObjects() const
{
    return controller_.arrangedObjects();
}

void VDGameListLibrarySeam::addGameToContent(const Game &game)
{
    controller_.addGameToContent(game);
}

void VDGameListLibrarySeam::insertGameToContent(const Game &game, std::size_t arrangedIndex)
{
    // The index refers to the arranged objects, unlike the content index of
    // insertGamesIntoContent, so the two cannot be interchanged.
    controller_.insertGameToContent(game, arrangedIndex);
}

std::size_t VDGameListLibrarySeam::insertGamesIntoContent(const std::vector<Game> &games, std::size_t contentIndex)
{
    return controller_.insertGamesIntoContent(games, contentIndex);
}

void VDGameListLibrarySeam::removeGameFromContent(const Game &game)
{
    controller_.removeGameFromContent(game);
}

void VDGameListLibrarySeam::obliterateGame(const Game &game)
{
    controller_.obliterateGame(game);
}

void VDGameListLibrarySeam::obliterateGames(const std::vector<Game> &games)
{
    controller_.obliterateGames(games);
}

void VDGameListLibrarySeam::rearrangeObjects()
{
    controller_.rearrangeObjects();
}

void VDGameListLibrarySeam::setCurrentTag(const std::string &tag)
{
    controller_.setCurrentTag(tag);
}

std::string VDGameListLibrarySeam::currentTag() const
{
    // The controller may have no tag, which this interface cannot express. None becomes an empty
    // string, and the caller cannot tell it from an empty tag.
    return controller_.currentTag().value_or(std::string());
}

void VDGameListLibrarySeam::setCategoryName(const std::optional<std::string> &name)
{
    controller_.setCategoryName(name);
}

void VDGameListLibrarySeam::rebuildFilter()
{
    controller_.rebuildFilter();
}

void VDGameListLibrarySeam::rebuildFilterForDownloads()
{
    controller_.rebuildFilterForDownloads();
}

void VDGameListLibrarySeam::rebuildFilterForDLCWithProductID(const std::optional<std::string> &parentProductID)
{
    controller_.rebuildFilterForDLCWithProductID(parentProductID);
}

void VDGameListLibrarySeam::rebuildFilterWithProductID(const std::string &productID, bool filteringLocals)
{
    controller_.rebuildFilterWithProductID(productID, filteringLocals);
}
