/*
 * Holds the steps of adding a local game as plain functions over VDAddLocalFields. A showing
 * starts with openingFields, a chosen application may then change the fields, and handOver inserts
 * the game and makes or starts its link.
 */
#include "Client/LibraryViews/Sheets/VDAddLocalFlow.hpp"

#include "Client/Games/VDGame.hpp"
#include "Platform/System/LocalProgram.hpp"

#include <filesystem>

namespace VDAddLocalFlow {

std::optional<VDAddLocalFields> openingFields(const VDSheetLibrary &library, const Game &cloudGame)
{
    VDAddLocalFields fields;
    if (!cloudGame) {
        fields.linkLocalToCloud.visible = true;
        // The box is always shown on an empty sheet but can be ticked only when there is an
        // account game to link to.
        fields.linkLocalToCloud.enabled = library.isSignedIn() && library.containsGameTaggedWith("cloud");
        return fields;
    }
    if (!cloudGame->isTaggedWithCloud())
        return std::nullopt;
    fields.title = cloudGame->title();
    fields.genre = cloudGame->categoryName();
    // Visible, ticked and disabled: the user sees the link but cannot refuse it.
    fields.linkCloudToLocal = {true, true, false};
    return fields;
}

void fillFromChosenApplication(VDAddLocalFields &fields, const std::string &chosenPath)
{
    if (chosenPath.empty())
        return;
    fields.path = chosenPath;
    if (fields.title.empty())
        fields.title = Platform::LocalProgram::displayName(chosenPath);
    // Falls back to the file name when no display name is found. "/opt/Foo/" has no file name, so
    // its parent "/opt/Foo" gives "Foo"; "/opt/foo.sh" gives "foo".
    if (fields.title.empty()) {
        std::filesystem::path chosen(chosenPath);
        if (!chosen.has_filename())
            chosen = chosen.parent_path();
        fields.title = chosen.stem().string();
    }
}

Game handOver(VDSheetLibrary &library, int returnCode, const VDAddLocalFields &fields, const Game &cloudGame)
{
    if (returnCode != 1000)
        return nullptr;
    const bool linkCloudToLocal = fields.linkCloudToLocal.on;
    const bool linkLocalToCloud = fields.linkLocalToCloud.on;
    auto added = library.insertLocalGame(fields.path, fields.title, fields.genre);
    // A refused insertion must end here, as both links need the new game.
    if (!added)
        return nullptr;
    if (linkCloudToLocal && cloudGame)
        library.linkLocalGame(added, cloudGame);
    else if (linkLocalToCloud && !cloudGame)
        library.linkToCloudForGame(added);
    return added;
}

} // namespace VDAddLocalFlow
