#pragma once
// The Link sheet: the account games a local game can be tied to, each row with its box art,
// title and a Link button. The list is drawn from the library at every showing.

#include "Client/Library/VDLibraryAlerts.hpp"
#include "Client/LibraryViews/Sheets/VDSheetLibrary.hpp"
#include "Client/LibraryViews/Sheets/VDSheetWindow.hpp"

#include <gtkmm/cssprovider.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stringlist.h>

class VDLinkWindowController {
  public:
    // `rowHeight`: the stored "MyGamesRowHeight", read at each showing.
    VDLinkWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDLibraryAlertSink alerts,
                std::function<std::optional<double>()> rowHeight);
    ~VDLinkWindowController();

    void showLinkPanelForLocalGame(const VDSheetLibrary::Game &localGame);
    // The Link button of the candidate at `index`.
    void linkCandidate(std::size_t index);

    VDSheetWindow &sheet() { return sheet_; }
    const VDSheetLibrary::Games &candidates() const { return candidates_; }
    Gtk::ListView &list() { return list_; }

  private:
    void setUpRow(const Glib::RefPtr<Gtk::ListItem> &item);
    void bindRow(const Glib::RefPtr<Gtk::ListItem> &item);
    void updateColors();

    Gtk::Window *parent_;
    VDSheetLibrary &library_;
    VDLibraryAlertSink alerts_;
    std::function<std::optional<double>()> rowHeight_;
    VDSheetWindow sheet_;
    Gtk::ScrolledWindow scroller_;
    Glib::RefPtr<Gtk::StringList> rows_ = Gtk::StringList::create({});
    Gtk::ListView list_;
    VDSheetLibrary::Games candidates_;
    VDSheetLibrary::Game localGame_;
    int rowPixels_ = 85;
    Glib::RefPtr<Gtk::CssProvider> colors_ = Gtk::CssProvider::create();
    sigc::connection appearanceChanged_;
};
