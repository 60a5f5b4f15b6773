#pragma once
// Drag and drop in the My Games table: a row (or the selection it belongs to) drags out as
// arranged indexes, pictured by its box art and title (the sidebar's custom categories take
// them too); dropped back on the table it moves the games within the manual order;
// programs and folders from the desktop become Add Your Own games, except in the
// categories that do not take them, which show the "can't do that" overlay and an alert.
// GTK 4.8 has no row at a point: the cell under the pointer knows its game, and the lower
// half of a row means the row after it. Main thread only.

#include "Client/LibraryViews/VDMyGamesDropRules.hpp"

#include <functional>
#include <gdkmm/drop.h>
#include <gdkmm/rgba.h>
#include <gtkmm/columnview.h>
#include <gtkmm/dragsource.h>
#include <gtkmm/droptarget.h>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class VDGameArrayController;
class VDOverlayView;

class VDMyGamesDragAndDrop {
  public:
    struct Hooks {
        // Adds the application at the path, titled so (empty: by its own name), at that
        // arranged index (negative: none); whether a game was added.
        std::function<bool(const std::string &path, const std::string &title, long index, bool reportErrors)>
            insertLocalGame;
        // Shows the "can't do that" overlay, or (false) what the list shows otherwise.
        std::function<void(bool refused)> showRefusal;
        // The alert of a desktop drop into a category that does not take one.
        std::function<void()> showFinderRefusal;
        // The alert of a desktop drop that added nothing, saying why.
        std::function<void(const std::string &title, const std::string &message)> showNotice;
        // The selection colour the drag picture sits on.
        std::function<Gdk::RGBA()> selectionColor;
    };

    VDMyGamesDragAndDrop(Gtk::ColumnView &table, VDGameArrayController &list, Hooks hooks);
    ~VDMyGamesDragAndDrop();
    VDMyGamesDragAndDrop(const VDMyGamesDragAndDrop &) = delete;
    VDMyGamesDragAndDrop &operator=(const VDMyGamesDragAndDrop &) = delete;

    // The arranged row of the cell at a point of the table; nullopt between rows or below.
    std::optional<std::size_t> rowAt(double x, double y) const;
    // Where a drop at the point goes: the row under it, the next one in its lower half, the
    // end below the last row.
    std::size_t dropRowAt(double x, double y) const;

    // The arranged rows a drag from the row takes: the selection when the row is in it.
    std::set<std::size_t> rowsToDrag(std::size_t pressedRow) const;
    // Moves the dragged arranged rows to the drop row in the manual order and selects them
    // there; false when refused.
    bool moveRows(const GValue *dragged, std::size_t dropRow);
    // Adds the programs among the paths (and found in folders) at the drop row; false when no
    // game was added, which an alert explains.
    bool addFiles(const std::vector<std::string> &paths, std::size_t dropRow);
    // A dropped folder is being searched (the table shows the busy pointer meanwhile).
    bool searchingFolder() const { return searching_; }

  private:
    Glib::RefPtr<Gdk::ContentProvider> prepare(double x, double y);
    void dragBegins(const Glib::RefPtr<Gdk::Drag> &drag);
    Gdk::DragAction motion(const Glib::RefPtr<Gdk::Drop> &drop);
    bool drop(const Glib::ValueBase &value, double x, double y);
    void renumberLater();
    // Rows show no hover look while a game or a file is dragged.
    void setRowHover(bool on);

    Gtk::ColumnView &table_;
    VDGameArrayController &list_;
    Hooks hooks_;
    Glib::RefPtr<Gtk::DragSource> source_;
    Glib::RefPtr<Gtk::DropTarget> target_;
    std::set<std::size_t> draggedRows_;
    bool searching_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
