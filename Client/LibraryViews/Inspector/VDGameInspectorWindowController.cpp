/*
 * Ties a grid of text entries to the first selected game. Selection and list changes lead to
 * followSelection(), which moves the record observer to the new game and reloads the fields. The
 * record's own changes come back through the main queue as a reload that spares the focused field.
 * Enter or a lost focus leads to commit(), which converts the text, stores it and reads the value
 * back. The selection, record and entry callbacks hold alive_ weakly, so one that fires during or
 * after destruction does nothing.
 */
#include "Client/LibraryViews/Inspector/VDGameInspectorWindowController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDArrayController.hpp"
#include "Client/Games/VDGame.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <gtkmm/eventcontrollerfocus.h>

namespace {

// Every text of the values as the log writes outside text: a title's line break cannot start
// a line of the dump.
Platform::Value escapedTexts(Platform::Value value)
{
    if (const std::string *text = value.string())
        return Platform::Value(VDEscapedForLog(*text));
    // Containers are rewritten to any depth, while keys and values of other types stay as they
    // are.
    if (Platform::Array *items = value.array())
        for (auto &item : *items)
            item = escapedTexts(std::move(item));
    if (Platform::Dictionary *entries = value.dictionary())
        for (auto &[key, entry] : *entries)
            entry = escapedTexts(std::move(entry));
    return value;
}

// Nil values have no property-list form; the dump shows what the record holds.
std::string dumpText(const Platform::Dictionary &values)
{
    Platform::Dictionary present;
    for (const auto &[key, value] : values)
        if (!value.isNull())
            present.emplace(key, escapedTexts(value));
    auto bytes = Platform::PropertyList::serialize(Platform::Value(std::move(present)),
                                                   Platform::PropertyList::Format::Xml);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("(no property-list form)");
}

} // namespace

VDGameInspectorWindowController::VDGameInspectorWindowController(VDArrayController &gameController,
                                                                 std::shared_ptr<VDFileBookmarks> bookmarks)
    : gameController_(gameController), transformers_(std::move(bookmarks))
{
    window_.set_title("Game Inspector");
    window_.set_default_size(560, 640);
    window_.set_hide_on_close(true);

    enabled_.set_label("Enable Editing");
    dump_.set_label("Dump");
    selectionTitle_.set_hexpand(true);
    selectionTitle_.set_xalign(1);
    selectionTitle_.add_css_class("dim-label");
    toolbar_.append(enabled_);
    toolbar_.append(dump_);
    toolbar_.append(selectionTitle_);

    grid_.set_row_spacing(4);
    grid_.set_column_spacing(8);
    grid_.set_margin(8);
    buildRows();
    scroller_.set_child(grid_);
    scroller_.set_vexpand(true);

    toolbar_.set_margin_top(8);
    toolbar_.set_margin_start(8);
    toolbar_.set_margin_end(8);
    outer_.append(toolbar_);
    outer_.append(scroller_);
    window_.set_child(outer_);

    // Walks the finished widget tree, so the rows must be in the grid, and the grid in the
    // scroller and the box, before this call.
    bindEditableTextFieldsToCheckbox(outer_);
    enabled_.signal_toggled().connect([this] { updateEditability(); });
    dump_.signal_clicked().connect([this] { dumpSelectedGames(gameController_.selectedObjects()); });

    auto weak = std::weak_ptr<bool>(alive_);
    auto follow = [this, weak] {
        if (auto alive = weak.lock(); alive && *alive)
            followSelection();
    };
    selectionObserver_ = gameController_.addSelectionObserver(follow);
    arrangedObserver_ = gameController_.addArrangedObjectsObserver(follow);
    followSelection();
}

VDGameInspectorWindowController::~VDGameInspectorWindowController()
{
    *alive_ = false;
    // The flag is already false here, so a reload still waiting on the main queue returns without
    // touching this object.
    gameController_.removeSelectionObserver(selectionObserver_);
    gameController_.removeArrangedObjectsObserver(arrangedObserver_);
    stopObservingShownGame();
}

void VDGameInspectorWindowController::buildRows()
{
    int line = 0;
    for (const auto &field : VDGameInspectorFields::all()) {
        auto row = std::make_unique<Row>();
        row->field = field;
        row->editable = fields_.isEditable(field);
        row->label.set_text(field.key);
        row->label.set_xalign(1);
        row->label.set_yalign(0);
        row->label.set_margin_top(6);
        row->entry.set_hexpand(true);
        row->entry.set_editable(false);
        grid_.attach(row->label, 0, line);
        grid_.attach(row->entry, 1, line);
        ++line;

        // Each row is allocated on its own, so this pointer stays valid when rows_ grows or the
        // unique_ptr is moved.
        Row *raw = row.get();
        // The rows and the flag go with the controller: a focus leaving while the window is
        // taken down must not reach them.
        std::weak_ptr<bool> alive = alive_;
        row->entry.signal_activate().connect([this, raw, alive] {
            if (auto flag = alive.lock(); flag && *flag)
                commit(*raw);
        });
        // After Enter has stored an edit, the lost focus commits again, but the text then matches
        // the record and nothing is stored.
        auto focus = Gtk::EventControllerFocus::create();
        focus->signal_leave().connect([this, raw, alive] {
            if (auto flag = alive.lock(); flag && *flag)
                commit(*raw);
        });
        row->entry.add_controller(focus);
        rows_.push_back(std::move(row));
    }
}

Gtk::Entry *VDGameInspectorWindowController::fieldForKey(const std::string &key)
{
    for (auto &row : rows_)
        if (row->field.key == key)
            return &row->entry;
    return nullptr;
}

void VDGameInspectorWindowController::showWindow()
{
    window_.present();
}

void VDGameInspectorWindowController::bindEditableTextFieldsToCheckbox(Gtk::Widget &view)
{
    // Containers are searched to any depth, but an entry is taken whole, without its inner text
    // widget. boundEntries_ keeps plain pointers, so a bound entry must outlive every later
    // updateEditability().
    for (auto *child = view.get_first_child(); child; child = child->get_next_sibling()) {
        if (auto *entry = dynamic_cast<Gtk::Entry *>(child))
            boundEntries_.push_back(entry);
        else
            bindEditableTextFieldsToCheckbox(*child);
    }
    updateEditability();
}

void VDGameInspectorWindowController::updateEditability()
{
    const bool on = enabled_.get_active();
    for (auto *entry : boundEntries_) {
        // An entry that belongs to no row counts as storable. A date row stays read-only even with
        // the box on, and with no game shown nothing can be edited.
        bool storable = true;
        for (const auto &row : rows_)
            if (&row->entry == entry)
                storable = row->editable;
        entry->set_editable(on && storable && shown_);
    }
}

void VDGameInspectorWindowController::dumpSelectedGames(const std::vector<Game> &games)
{
    for (const auto &game : games)
        if (game)
            VDLog(VDLogLevelDebug, "{}", dumpText(game->gameAsDictionary()));
}

void VDGameInspectorWindowController::followSelection()
{
    Game selected = gameController_.firstSelectedObject();
    // Both observers lead here, and a notice that leaves the same game first must not reload: that
    // would overwrite a field being typed in.
    if (selected == shown_)
        return;
    // Must come before shown_ changes, because the observer is removed from the game that shown_
    // still holds.
    stopObservingShownGame();
    shown_ = std::move(selected);
    observeShownGame();
    // Even the focused field is overwritten, as its text belongs to the previous game.
    reload(false);
    updateEditability();
}

void VDGameInspectorWindowController::observeShownGame()
{
    if (!shown_)
        return;
    auto weak = std::weak_ptr<bool>(alive_);
    // Held weakly so that the callback, registered with the record, does not keep that record
    // alive.
    std::weak_ptr<VDGame> game = shown_;
    // Records announce on the thread that changed them; the window reads them on the main loop.
    gameObserver_ =
        shown_->addObserver("", [this, weak, game](const std::string &, Platform::PropertyChange) {
            // The announcing thread only copies weak pointers; shown_ and reloadQueued_ are left
            // to the main loop.
            Platform::MainQueue::async([this, weak, game] {
                auto alive = weak.lock();
                if (!alive || !*alive || game.lock() != shown_ || reloadQueued_)
                    return;
                // The reload waits one more turn so that a burst can share it: of three changes in
                // a row, the first sets the flag and the others return while it is set.
                reloadQueued_ = true;
                Platform::MainQueue::async([this, weak] {
                    if (auto alive = weak.lock(); alive && *alive) {
                        reloadQueued_ = false;
                        reload(true);
                    }
                });
            });
        });
}

void VDGameInspectorWindowController::stopObservingShownGame()
{
    if (shown_ && gameObserver_)
        shown_->removeObserver(gameObserver_);
    gameObserver_ = 0;
}

void VDGameInspectorWindowController::reload(bool keepFocused)
{
    selectionTitle_.set_text(shown_ ? shown_->title() : std::string("No Selection"));
    Gtk::Widget *focus = window_.get_focus();
    for (auto &row : rows_) {
        // The entry's text part holds the focus, not the entry itself.
        if (keepFocused && focus && (focus == &row->entry || focus->is_ancestor(row->entry)))
            continue;
        row->entry.remove_css_class("error");
        row->entry.set_text(shown_ ? fields_.text(row->field, shown_->valueForKey(row->field.key))
                                   : std::string());
    }
}

void VDGameInspectorWindowController::commit(Row &row)
{
    // Fields lose focus while the window is taken down, too.
    if (!*alive_ || !shown_ || !row.editable || !row.entry.get_editable())
        return;
    const std::string text = row.entry.get_text();
    const Platform::Value current = shown_->valueForKey(row.field.key);
    // Leaving an untouched field must not store: a real 0.1234567 shows as "0.123457", and storing
    // that text would lose a digit.
    if (text == fields_.text(row.field, current)) {
        row.entry.remove_css_class("error");
        return;
    }
    auto value = fields_.value(row.field, text);
    if (!value) {
        // The refused text stays in the entry; the mark goes when a later commit is stored or
        // matches the record, or when the field is reloaded.
        row.entry.add_css_class("error");
        VDLog(VDLogLevelWarning, "Inspector: the text for {} of {} cannot be stored; the value is kept",
              row.field.key, VDOutside(shown_->title()));
        return;
    }
    row.entry.remove_css_class("error");
    shown_->setValueForKey(row.field.key, *value);
    // Read back from the record so the field shows the usual form: "2.5" typed into a number field
    // becomes "2.500000".
    row.entry.set_text(fields_.text(row.field, shown_->valueForKey(row.field.key)));
}
