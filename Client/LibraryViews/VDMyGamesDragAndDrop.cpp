/*
 * Lets rows be dragged out of the games table and rows or files be dropped onto it. A drag starts
 * in prepare(), which records the dragged rows; while that record is not empty, the drag is the
 * table's own. Each pointer move asks a policy function for a verdict, and drop() then either
 * moves rows within the list or adds programs from the dropped paths. Folders are searched on a
 * worker thread while the main loop keeps running, so other events are handled in the middle of a
 * drop. Renumbering a manual order is queued on the main queue.
 */
#include "Client/LibraryViews/VDMyGamesDragAndDrop.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDApplicationNotifications.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/LibraryViews/VDGamePasteboard.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/VDGameRowDragPicture.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/System/LocalProgram.hpp"

#include <algorithm>
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <filesystem>
#include <gdkmm/memorytexture.h>
#include <atomic>
#include <glib.h>
#include <optional>
#include <pangomm/layout.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Skips package contents and hidden items, descending into subfolders.
constexpr unsigned folderWalkOptions = 6;

// Picks the deepest widget under the point and climbs its parents until one is a game cell. Null
// when the climb reaches the table or runs out first, as over a header or the empty space below
// the rows.
const VDGameCell *cellAt(Gtk::ColumnView &table, double x, double y)
{
    for (auto *widget = table.pick(x, y, Gtk::PickFlags::DEFAULT); widget && widget != &table;
         widget = widget->get_parent())
        if (const auto *cell = dynamic_cast<const VDGameCell *>(widget))
            return cell;
    return nullptr;
}

// Compares pointers, so only the very same game object matches. The search is linear, and its
// result holds only until the list is arranged again.
std::optional<std::size_t> arrangedIndexOf(const VDGameArrayController &list,
                                           const std::shared_ptr<VDGame> &game)
{
    const auto &arranged = list.arrangedObjects();
    for (std::size_t i = 0; i < arranged.size(); ++i)
        if (arranged[i] == game)
            return i;
    return std::nullopt;
}

// A title alone on the selection colour, for a row that cannot be drawn.
Glib::RefPtr<Gdk::Texture> titlePicture(const std::string &title, const Gdk::RGBA &selection)
{
    constexpr int width = 280, height = 44;
    auto surface = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, width, height);
    auto cr = Cairo::Context::create(surface);
    cr->set_source_rgb(selection.get_red(), selection.get_green(), selection.get_blue());
    cr->rectangle(0, 0, width, height);
    cr->fill();
    auto layout = Pango::Layout::create(cr);
    layout->set_text(title);
    // Leaves 8 pixels free on either side, 280 - 16 = 264 for the text, given in Pango units. A
    // longer title ends in an ellipsis.
    layout->set_width((width - 16) * PANGO_SCALE);
    layout->set_ellipsize(Pango::EllipsizeMode::END);
    int textWidth = 0, textHeight = 0;
    layout->get_pixel_size(textWidth, textHeight);
    cr->move_to(8, (height - textHeight) / 2.0);
    cr->set_source_rgb(1, 1, 1);
    layout->show_in_cairo_context(cr);
    // Cairo may still hold drawing back; the pixels can be read directly only after a flush.
    surface->flush();
    // The bytes are a copy, so the texture does not depend on the surface, which goes away on
    // return. At 4 bytes a pixel a row takes 1120 bytes, and 44 rows take 49280.
    auto bytes = Glib::Bytes::create(surface->get_data(), static_cast<gsize>(surface->get_stride()) * height);
    return Gdk::MemoryTexture::create(width, height, Gdk::MemoryTexture::Format::B8G8R8A8_PREMULTIPLIED,
                                      bytes, static_cast<gsize>(surface->get_stride()));
}

// The programs in a folder and its subfolders, searched on a worker: a large folder would
// hold the window still. The drop's answer waits for what is found (the drop succeeds only
// when a game was added), the main loop running meanwhile. A quit decided meanwhile stops the
// search at once, so that the loop it waits for can end: none is answered then.
std::optional<std::vector<std::string>> programsInFolder(const std::string &folder)
{
    std::vector<std::string> found;
    std::atomic<bool> done{false};
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto &centre = Platform::NotificationCenter::defaultCenter();
    // The observer lasts only as long as this call. Its handler shares ownership of the stop flag
    // and touches none of the other locals.
    Platform::ScopedObserver quitting(
        centre, centre.addObserver(VDApplicationWillQuitNotification,
                                   [stop](const Platform::Notification &) { *stop = true; }));
    std::thread worker([&] {
        found = VDInstallManager::locateAllProgramsInPath(folder, folderWalkOptions, stop.get());
        // Set after the result is stored and before the wake-up. In the other order the loop below
        // could wake, find the flag still false and block again with nothing left to rouse it.
        done = true;
        g_main_context_wakeup(g_main_context_default());
    });
    // Blocks until an event comes, then handles it here, inside the drop. Handlers run this way
    // can change the list or destroy the caller's object, so callers have to check what they rely
    // on afterwards.
    while (!done)
        g_main_context_iteration(g_main_context_default(), TRUE);
    // The worker writes to locals of this function by reference, so it must have ended before they
    // are read or go out of scope.
    worker.join();
    // Checked after the join, so a quit that arrives just as the search finishes also discards the
    // result.
    if (*stop)
        return std::nullopt;
    return found;
}

std::string nameOf(const std::string &path)
{
    // A path that ends in a separator has an empty file name; the whole path then stands in for
    // it.
    const auto name = std::filesystem::path(path).filename().string();
    return name.empty() ? path : name;
}

// A game's folder as shipped has one plain executable at its top, its launcher, whose own name
// says nothing ("start"): it takes the folder's. The title of each program found, empty for
// its own.
std::vector<std::string> titlesInFolder(const std::string &folder, const std::vector<std::string> &found)
{
    // Runs parallel to the found paths, index by index. For folder /g/Foo with executables
    // /g/Foo/start and /g/Foo/bin/tool the result is "Foo" and an empty title; a second executable
    // directly in /g/Foo would leave all titles empty.
    std::vector<std::string> titles(found.size());
    std::optional<std::size_t> launcher;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // The location is compared first, so the kind is looked up only for programs directly in
        // the folder.
        if (std::filesystem::path(found[i]).parent_path() != std::filesystem::path(folder) ||
            Platform::LocalProgram::kindOf(found[i]) != Platform::LocalProgram::Kind::Executable)
            continue;
        if (launcher)
            return titles; // several: each its own
        launcher = i;
    }
    if (launcher)
        titles[*launcher] = nameOf(folder);
    return titles;
}

} // namespace

VDMyGamesDragAndDrop::VDMyGamesDragAndDrop(Gtk::ColumnView &table, VDGameArrayController &list, Hooks hooks)
    : table_(table), list_(list), hooks_(std::move(hooks))
{
    source_ = Gtk::DragSource::create();
    source_->set_actions(Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    source_->signal_prepare().connect([this](double x, double y) { return prepare(x, y); }, false);
    source_->signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::Drag> &drag) { dragBegins(drag); });
    // Runs after a finished drag and a cancelled one alike. Clearing the rows matters most: left
    // in place, they would make a later drag from elsewhere pass for the table's own.
    source_->signal_drag_end().connect([this](const Glib::RefPtr<Gdk::Drag> &, bool) {
        draggedRows_.clear();
        setRowHover(true);
        if (hooks_.showRefusal)
            hooks_.showRefusal(false);
    });
    table_.add_controller(source_);

    // Created without a type because it takes two, which are set on the next line.
    target_ = Gtk::DropTarget::create(G_TYPE_INVALID, Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    target_->set_gtypes({VDGamePasteboardType(), GDK_TYPE_FILE_LIST});
    // Every drag is let in, so that what the table cannot take shows the refusal overlay.
    target_->signal_accept().connect([](const Glib::RefPtr<Gdk::Drop> &) { return true; }, false);
    target_->signal_enter().connect([this](double, double) { return motion(target_->get_current_drop()); },
                                    false);
    target_->signal_motion().connect([this](double, double) { return motion(target_->get_current_drop()); },
                                     false);
    // During a drag of the table's own rows the hover stays off even when the pointer leaves,
    // since the drag may come back; the drag's end restores it.
    target_->signal_leave().connect([this] {
        if (draggedRows_.empty())
            setRowHover(true);
        if (hooks_.showRefusal)
            hooks_.showRefusal(false);
    });
    target_->signal_drop().connect(
        [this](const Glib::ValueBase &value, double x, double y) { return drop(value, x, y); }, false);
    table_.add_controller(target_);
}

VDMyGamesDragAndDrop::~VDMyGamesDragAndDrop()
{
    *alive_ = false;
    // The handlers capture this object, so the controllers have to leave the table with it. The
    // table must therefore still exist here.
    table_.remove_controller(source_);
    table_.remove_controller(target_);
}

// Nothing is returned over empty space, nor for a cell whose game is no longer among the arranged
// ones.
std::optional<std::size_t> VDMyGamesDragAndDrop::rowAt(double x, double y) const
{
    const auto *cell = cellAt(table_, x, y);
    return cell ? arrangedIndexOf(list_, cell->game()) : std::nullopt;
}

// Gives an insertion index from 0 to the row count, not a row. Over row 3 with its top at 100 and
// a height of 40, y = 110 gives 3 and y = 125 gives 4. Where there is no row, the drop goes to the
// end.
std::size_t VDMyGamesDragAndDrop::dropRowAt(double x, double y) const
{
    const auto count = list_.arrangedObjects().size();
    const auto *cell = cellAt(table_, x, y);
    const auto row = cell ? arrangedIndexOf(list_, cell->game()) : std::nullopt;
    if (!row)
        return count;
    // The cell's slot in the row spans the row's height.
    const Gtk::Widget &slot = cell->get_parent() ? *cell->get_parent() : *cell;
    Gtk::Widget &table = table_;
    graphene_point_t origin{0, 0}, inTable{0, 0};
    // If the slot cannot be placed in the table's coordinates, the halves cannot be told apart and
    // the drop goes before the row.
    if (!gtk_widget_compute_point(const_cast<GtkWidget *>(slot.gobj()), table.gobj(), &origin, &inTable))
        return *row;
    const bool lowerHalf = y > inTable.y + slot.get_height() / 2.0;
    return std::min(count, *row + (lowerHalf ? 1 : 0));
}

// A press on a selected row drags the whole selection, a press on another row drags that row
// alone. With rows 7 and 2 selected, pressing 7 gives {2, 7} and pressing 5 gives {5}. The set
// keeps the indexes ascending whatever the order of selection.
std::set<std::size_t> VDMyGamesDragAndDrop::rowsToDrag(std::size_t pressedRow) const
{
    const auto &arranged = list_.arrangedObjects();
    if (pressedRow >= arranged.size())
        return {};
    const auto &selected = list_.selectedObjects();
    if (std::find(selected.begin(), selected.end(), arranged[pressedRow]) == selected.end())
        return {pressedRow};
    std::set<std::size_t> rows;
    for (const auto &game : selected)
        if (const auto row = arrangedIndexOf(list_, game))
            rows.insert(*row);
    return rows;
}

Glib::RefPtr<Gdk::ContentProvider> VDMyGamesDragAndDrop::prepare(double x, double y)
{
    const auto *cell = cellAt(table_, x, y);
    const auto pressed = cell ? arrangedIndexOf(list_, cell->game()) : std::nullopt;
    // Replaced at every attempt, also by an empty set. Returning no content then keeps GTK from
    // starting a drag.
    draggedRows_ = pressed ? rowsToDrag(*pressed) : std::set<std::size_t>();
    if (draggedRows_.empty())
        return {};

    // The pressed row's own picture, held where the pointer took it.
    const Gdk::RGBA selection = hooks_.selectionColor ? hooks_.selectionColor() : Gdk::RGBA(0.2, 0.47, 0.85);
    // The cell cannot be null here, because rows were found through it. Its parent is the slot in
    // the column and the parent of that is the row, which the picture needs whole.
    auto *slot = const_cast<VDGameCell *>(cell)->get_parent();
    auto *row = slot ? slot->get_parent() : nullptr;
    Gtk::Widget &table = table_;
    graphene_point_t point = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
    graphene_point_t inRow = GRAPHENE_POINT_INIT(0, 0);
    auto picture = row ? VDGameRowDragPicture(*row, selection) : Glib::RefPtr<Gdk::Texture>();
    // The pointer's place within the row becomes the icon's hot spot, so the picture does not jump
    // as the drag starts. Without a picture or a position the title picture is used, held at half
    // its height of 44.
    if (picture && gtk_widget_compute_point(table.gobj(), row->gobj(), &point, &inRow))
        source_->set_icon(picture, static_cast<int>(inRow.x), static_cast<int>(inRow.y));
    else
        source_->set_icon(titlePicture(cell->game()->title(), selection), 20, 22);

    const std::vector<std::size_t> rows(draggedRows_.begin(), draggedRows_.end());
    return VDGamePasteboardContent(rows);
}

void VDMyGamesDragAndDrop::dragBegins(const Glib::RefPtr<Gdk::Drag> &)
{
    setRowHover(false);
}

// The class marks the off state, so a table without it has its hover. Setting the same state twice
// changes nothing, which lets several handlers call this independently.
void VDMyGamesDragAndDrop::setRowHover(bool on)
{
    if (on)
        table_.remove_css_class("vd-row-hover-off");
    else
        table_.add_css_class("vd-row-hover-off");
}

// Answers both entering and moving, so the verdict follows the list's current sort and tag. With
// no current drop the facts about its content keep their defaults.
Gdk::DragAction VDMyGamesDragAndDrop::motion(const Glib::RefPtr<Gdk::Drop> &drop)
{
    VDMyGamesDragFacts facts;
    if (drop) {
        const auto formats = drop->get_formats();
        // The private type exists only in this process, so only our own rows carry it.
        facts.fromThisTable = !draggedRows_.empty() && formats->contain_gtype(VDGamePasteboardType());
        facts.offersFiles = formats->contain_gtype(GDK_TYPE_FILE_LIST);
    }
    if (facts.offersFiles)
        setRowHover(false);
    facts.manualOrderInForce = list_.dragAndDropAllowed();
    facts.tagRefusesFinderDrop = list_.currentTagPreventsFinderDrop();
    const auto verdict = VDValidateMyGamesDrop(facts);
    if (hooks_.showRefusal)
        hooks_.showRefusal(verdict.showRefusal);
    switch (verdict.operation) {
    case VDMyGamesDropOperation::Move:
        return Gdk::DragAction::MOVE;
    case VDMyGamesDropOperation::Copy:
        return Gdk::DragAction::COPY;
    case VDMyGamesDropOperation::None:
        break;
    }
    // No action tells GTK that the table does not take the drop here.
    return static_cast<Gdk::DragAction>(0);
}

bool VDMyGamesDragAndDrop::drop(const Glib::ValueBase &value, double x, double y)
{
    const GValue *raw = value.gobj();
    // Worked out before anything is added or moved, while the rows still lie as the user saw them.
    const auto dropRow = dropRowAt(x, y);
    bool done = false;
    if (G_VALUE_HOLDS(raw, VDGamePasteboardType())) {
        done = !draggedRows_.empty() && moveRows(raw, dropRow);
    } else if (G_VALUE_HOLDS(raw, GDK_TYPE_FILE_LIST)) {
        // Asked again at the drop itself, since this is the check that decides whether files are
        // added; the verdict during the motion only steers the feedback.
        if (list_.currentTagPreventsFinderDrop()) {
            if (hooks_.showFinderRefusal)
                hooks_.showFinderRefusal();
        } else {
            std::vector<std::string> paths;
            // The list belongs to the value and is not freed here, but each path is a new string
            // and is. A file without a local path gives null and is left out.
            for (auto *files = static_cast<GSList *>(g_value_get_boxed(raw)); files; files = files->next)
                if (char *path = g_file_get_path(G_FILE(files->data))) {
                    paths.emplace_back(path);
                    g_free(path);
                }
            done = addFiles(paths, dropRow);
        }
    }
    // For files the hover returns on a later turn of the main queue; for the table's own rows the
    // end of the drag sees to it.
    if (draggedRows_.empty())
        Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
            if (auto alive = weak.lock(); alive && *alive)
                setRowHover(true);
        });
    if (hooks_.showRefusal)
        hooks_.showRefusal(false);
    return done;
}

bool VDMyGamesDragAndDrop::moveRows(const GValue *dragged, std::size_t dropRow)
{
    const auto count = list_.arrangedObjects().size();
    const auto moved = VDGamePasteboardRows(dragged, count);
    // The order in force is checked again here, and nothing has been changed yet when a move is
    // refused. A drop row equal to the count is valid: it means after the last row.
    if (moved.empty() || !list_.dragAndDropAllowed() || dropRow > count) {
        VDLog(VDLogLevelError, "My Games drag and drop refused a row");
        return false;
    }
    list_.moveObjectsInArrangedObjectsFromIndexes(moved, dropRow);
    // The drop row counts positions before the move, so the block's new start has to be derived
    // from it. With a start of 3 and two rows moved, the games now at 3 and 4 become the
    // selection.
    const auto start = VDMovedRowsStart(dropRow, moved);
    const auto &arranged = list_.arrangedObjects();
    std::vector<std::shared_ptr<VDGame>> selection;
    for (std::size_t i = start; i < start + moved.size() && i < arranged.size(); ++i)
        selection.push_back(arranged[i]);
    list_.setSelectedObjects(std::move(selection));
    renumberLater();
    return true;
}

bool VDMyGamesDragAndDrop::addFiles(const std::vector<std::string> &paths, std::size_t dropRow)
{
    // Programs dropped themselves report why they were refused; those found in folders are
    // skipped quietly. The drop succeeds only when a game was added; one that adds nothing
    // says why, unless a refusal has said it already.
    VDFileDropTally tally;
    auto insert = [&](const std::string &path, const std::string &title, bool reportErrors) {
        if (hooks_.insertLocalGame &&
            hooks_.insertLocalGame(path, title, static_cast<long>(dropRow), reportErrors))
            ++tally.added;
    };
    for (const auto &path : paths) {
        // Asked before the directory test, so a directory that itself counts as a program is added
        // as one and not searched.
        if (VDInstallManager::isProgramAtPath(path)) {
            ++tally.programsDropped;
            insert(path, "", true);
            continue;
        }
        std::error_code error;
        // The error code form does not throw: a path that cannot be examined counts as not being a
        // directory and is listed among the others.
        if (!std::filesystem::is_directory(path, error)) {
            tally.others.push_back(nameOf(path));
            continue;
        }
        tally.folders.push_back(nameOf(path));
        // Taken before the search, because the object and its token may be gone when the main loop
        // returns. An expired copy shows that without reading a member.
        const auto alive = std::weak_ptr<bool>(alive_);
        searching_ = true;
        gtk_widget_set_cursor_from_name(GTK_WIDGET(table_.gobj()), "progress");
        const auto found = programsInFolder(path);
        if (alive.expired())
            return false;
        // Undone before the result is looked at, so the cursor is also restored when a quit cut
        // the search short.
        searching_ = false;
        gtk_widget_set_cursor(GTK_WIDGET(table_.gobj()), nullptr);
        // The application is quitting: nothing more is added.
        if (!found)
            return false;
        tally.programsInFolders += found->size();
        const auto titles = titlesInFolder(path, *found);
        for (std::size_t i = 0; i < found->size(); ++i)
            insert((*found)[i], titles[i], false);
    }
    // The old selection is dropped even when nothing was added.
    list_.setSelectedObjects({});
    if (!tally.added) {
        if (const auto notice = VDNothingAddedNotice(tally); notice && hooks_.showNotice)
            hooks_.showNotice(notice->title, notice->message);
        return false;
    }
    // New games take their places by the list's order; only a manual order is renumbered
    // around them, as after a move.
    if (CStrings::containsStringIgnoringCase(
            list_.sortDescriptors().empty() ? std::string() : list_.sortDescriptors().front().key,
            "categoryTags"))
        renumberLater();
    else
        list_.rearrangeObjects();
    return true;
}

void VDMyGamesDragAndDrop::renumberLater()
{
    // The queued call may outlive this object, so it holds only a weak reference to the token and
    // checks it before using any member.
    Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
        auto alive = weak.lock();
        if (!alive || !*alive)
            return;
        // Read when the call runs, not when it was queued, because the sort may have changed in
        // between. Only the exact manual order key leads to renumbering, in the direction now
        // shown; another key is logged and the indexes stay as they are.
        const auto primary = list_.primarySortDescriptor();
        if (primary && primary->key == "gameSortByCategoryTags")
            list_.reIndexAscending(primary->ascending);
        else
            VDLog(VDLogLevelError, "TableView sort descriptor key is wrong! key = {}",
                  primary ? primary->key : "");
    });
}
