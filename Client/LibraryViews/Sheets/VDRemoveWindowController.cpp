/*
 * Builds the sheet's widgets once and refills them for each local game. A request goes to the
 * flow, which calls back into showSheet when it wants an answer; the return code and the check box
 * then travel back to the flow together.
 */
#include "Client/LibraryViews/Sheets/VDRemoveWindowController.hpp"

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArt.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/LibraryViews/Sheets/VDSheetText.hpp"

VDRemoveWindowController::VDRemoveWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDLibraryInstalls &installs,
                             VDLibraryAlertSink alerts)
    : sheet_(parent, sheetText("Remove Game")),
      flow_(library, installs, std::move(alerts),
            [this](const VDSheetLibrary::Game &game, std::function<void(int, bool)> answer) {
                // Only stored here; it runs at a later request, when all members are built.
                showSheet(game, std::move(answer));
            })
{
    icon_.set_size_request(96, 96);
    icon_.set_can_shrink(true);
    question_.set_text(sheetText("Remove this game from My Games?"));
    question_.set_xalign(0);
    title_.set_xalign(0);
    title_.add_css_class("heading");
    moveToTrash_.set_label(sheetText("Also move the application to the Trash"));
    texts_.append(title_);
    texts_.append(question_);
    texts_.append(moveToTrash_);
    row_.append(icon_);
    row_.append(texts_);
    sheet_.content().append(row_);
    remove_ = &sheet_.addEndButtons(sheetText("Cancel"), sheetText("Remove"));
}

void VDRemoveWindowController::showSheet(const VDSheetLibrary::Game &game, std::function<void(int, bool)> answer)
{
    icon_.set_paintable(VDGameArt::boxshotIcon(game));
    title_.set_text(game->title());
    // The sheet is reused, so a tick from the last showing must not carry over to this game.
    moveToTrash_.set_active(false);
    sheet_.begin([this, answer = std::move(answer)](int returnCode) {
        // Read when the sheet ends, so the user's last choice counts.
        answer(returnCode, moveToTrash_.get_active());
    });
}
