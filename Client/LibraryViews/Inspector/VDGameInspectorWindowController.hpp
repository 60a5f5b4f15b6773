#pragma once
// The game inspector: a developer's window over the game list's selection. One label and
// one field per property of the record, each field through its transformer; it follows the
// selection and the record's own changes. Fields can be edited only while the check box is
// on; an edit is stored on Enter or when the field loses focus, and text that cannot be
// stored is refused: the record keeps its value and the field is marked. Made once; closing
// hides it. Main thread only.

#include "Client/LibraryViews/Inspector/VDGameInspectorFields.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/grid.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/window.h>
#include <map>
#include <memory>
#include <vector>

class VDArrayController;
class VDFileBookmarks;
class VDGame;

class VDGameInspectorWindowController {
  public:
    using Game = std::shared_ptr<VDGame>;

    // `bookmarks` nullptr: the game services' bookmarks.
    explicit VDGameInspectorWindowController(VDArrayController &gameController,
                                             std::shared_ptr<VDFileBookmarks> bookmarks = nullptr);
    ~VDGameInspectorWindowController();
    VDGameInspectorWindowController(const VDGameInspectorWindowController &) = delete;
    VDGameInspectorWindowController &operator=(const VDGameInspectorWindowController &) = delete;

    void showWindow();

    Gtk::Window &window() { return window_; }
    Gtk::CheckButton &enabledCheckbox() { return enabled_; }
    Gtk::Button &dumpButton() { return dump_; }
    // nullptr for a key the window does not show.
    Gtk::Entry *fieldForKey(const std::string &key);
    const Game &shownGame() const { return shown_; }

    // Every field under `view` (an entry, to any depth) is editable exactly while the check
    // box is on; labels are left alone.
    void bindEditableTextFieldsToCheckbox(Gtk::Widget &view);
    // Logs each record's values at the debug level.
    static void dumpSelectedGames(const std::vector<Game> &games);

  private:
    struct Row {
        VDGameInspectorField field;
        Gtk::Label label;
        Gtk::Entry entry;
        bool editable = false;
    };

    void buildRows();
    void followSelection();
    void observeShownGame();
    void stopObservingShownGame();
    // Reloads the fields from the shown record; `keepFocused` spares the field being typed in.
    void reload(bool keepFocused);
    void commit(Row &row);
    void updateEditability();

    VDArrayController &gameController_;
    VDInspectorTransformers transformers_;
    VDGameInspectorFields fields_{transformers_};
    Gtk::Window window_;
    Gtk::Box outer_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Box toolbar_{Gtk::Orientation::HORIZONTAL, 8};
    Gtk::CheckButton enabled_;
    Gtk::Button dump_;
    Gtk::Label selectionTitle_;
    Gtk::ScrolledWindow scroller_;
    Gtk::Grid grid_;
    std::vector<std::unique_ptr<Row>> rows_;
    std::vector<Gtk::Entry *> boundEntries_;
    Game shown_;
    std::uint64_t gameObserver_ = 0;
    std::uint64_t selectionObserver_ = 0;
    std::uint64_t arrangedObserver_ = 0;
    bool reloadQueued_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
