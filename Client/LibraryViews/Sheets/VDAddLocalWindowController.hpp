#pragma once
// The Add Your Own Game sheet: title, genre and application path, and the box that links
// the new game to an account game. The library manager checks what is typed.

#include "Client/LibraryViews/Sheets/VDAddLocalFlow.hpp"
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"

#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>

class VDAppChooser;

class VDAddLocalWindowController {
  public:
    VDAddLocalWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDAppChooser *chooser);

    // Empty (nullptr) or prefilled from an account game; nothing for a game not in the cloud.
    void show(const VDSheetLibrary::Game &cloudGame);
    void browse();

    VDSheetWindow &sheet() { return sheet_; }
    Gtk::Entry &titleField() { return title_; }
    Gtk::Entry &pathField() { return path_; }
    Gtk::CheckButton &linkCloudToLocalBox() { return linkCloudToLocal_; }
    Gtk::CheckButton &linkLocalToCloudBox() { return linkLocalToCloud_; }
    Gtk::Button &browseButton() { return browse_; }
    Gtk::Button &confirmButton() { return *confirm_; }

  private:
    void apply(const VDAddLocalFields &fields);
    VDAddLocalFields read() const;

    VDSheetLibrary &library_;
    VDAppChooser *chooser_;
    VDSheetWindow sheet_;
    Gtk::Grid grid_;
    Gtk::Entry title_, genre_, path_;
    Gtk::CheckButton linkCloudToLocal_, linkLocalToCloud_;
    Gtk::Button browse_;
    Gtk::Button *confirm_ = nullptr;
};
