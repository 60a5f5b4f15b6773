#pragma once
// The Remove sheet of a local game: its box art and title, and the box that also moves the
// application to the Trash. Store games are confirmed by an alert (see VDRemoveFlow).

#include "Client/LibraryViews/Sheets/VDRemoveFlow.hpp"
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"

#include <gtkmm/checkbutton.h>
#include <gtkmm/label.h>
#include <gtkmm/picture.h>

class VDRemoveWindowController {
  public:
    VDRemoveWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDLibraryInstalls &installs,
                  VDLibraryAlertSink alerts);

    void showRemovePanelForGame(const VDSheetLibrary::Game &game) { flow_.showRemovePanelForGame(game); }

    VDSheetWindow &sheet() { return sheet_; }
    Gtk::Label &gameTitle() { return title_; }
    Gtk::Picture &gameIcon() { return icon_; }
    Gtk::CheckButton &moveToTrashCheckbox() { return moveToTrash_; }
    Gtk::Button &removeButton() { return *remove_; }

  private:
    void showSheet(const VDSheetLibrary::Game &game, std::function<void(int, bool)> answer);

    VDSheetWindow sheet_;
    Gtk::Box row_{Gtk::Orientation::HORIZONTAL, 12};
    Gtk::Box texts_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Picture icon_;
    Gtk::Label question_, title_;
    Gtk::CheckButton moveToTrash_;
    Gtk::Button *remove_ = nullptr;
    VDRemoveFlow flow_;
};
