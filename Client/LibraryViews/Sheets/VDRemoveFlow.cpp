/*
 * Turns a remove request into one question and, on the answer 1000, into calls on the library or
 * the installs. Both kinds of question pass canRemove before asking and again on the answer, then
 * part into removeLocalGame or removeStoreGame. The callbacks hold `this`, so the flow must
 * outlive a waiting question.
 */
#include "Client/LibraryViews/Sheets/VDRemoveFlow.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/LibraryViews/Sheets/VDSheetText.hpp"

VDRemoveFlow::VDRemoveFlow(VDSheetLibrary &library, VDLibraryInstalls &installs, VDLibraryAlertSink alerts,
                           LocalSheet sheet)
    : library_(library), installs_(installs), alerts_(std::move(alerts)), sheet_(std::move(sheet))
{
}

bool VDRemoveFlow::canRemove(const Game &game)
{
    // Membership goes first, so a game already gone is logged and raises no running alert; a null
    // game fails here too.
    if (!library_.contains(game)) {
        VDLog(VDLogLevelWarning, "Not removing {}: no longer in the library",
              VDOutside(game ? game->title() : std::string()));
        return false;
    }
    return !library_.isGameRunning(
        game, "“%@” is running.",
        "%@ appears to be running on this computer. You must quit that app before you can "
        "remove it from My Games.");
}

void VDRemoveFlow::showRemovePanelForGame(const Game &game)
{
    if (!game || !canRemove(game))
        return;
    if (game->isLocalGame()) {
        // The answer holds its own shared pointer, which keeps the record alive while the sheet is
        // up; 1001 removes nothing.
        sheet_(game, [this, game](int returnCode, bool moveToTrash) {
            if (returnCode == 1000 && canRemove(game))
                removeLocalGame(game, moveToTrash);
        });
        return;
    }
    VDLibraryAlert question;
    question.title = sheetText("Are you sure?");
    question.message = sheetText("This will uninstall the game from this computer.");
    question.defaultButton = sheetText("Remove");
    question.cancelButton = sheetText("Cancel");
    question.suppressionKey = suppressionKey;
    question.iconGame = game;
    question.style = VDLibraryAlert::Warning;
    question.completion = [this, game](std::int64_t response) {
        if (response == 1000 && canRemove(game))
            removeStoreGame(game);
    };
    // With no alert sink nothing is asked, and so nothing is removed.
    if (alerts_)
        alerts_(std::move(question));
}

void VDRemoveFlow::removeLocalGame(const Game &game, bool moveToTrash)
{
    // The tie goes first in both cases; then exactly one of the two removals runs.
    library_.unlinkLocalGame(game);
    if (moveToTrash)
        installs_.moveFilesToTrashForGame(game);
    else
        library_.removeFilesComplete(game);
}

void VDRemoveFlow::removeStoreGame(const Game &game)
{
    installs_.removeDMGForGame(game);
    installs_.removeFilesForGame(game);
}
