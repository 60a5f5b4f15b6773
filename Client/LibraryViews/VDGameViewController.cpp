#include "Client/LibraryViews/VDGameViewController.hpp"

#include "Client/Downloads/DownloadProgressText.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Games/VDGenreTransformer.hpp"
#include "Client/Games/VDSortDescriptor.hpp"
#include "Client/LibraryViews/ColumnOrderRule.hpp"
#include "Client/LibraryViews/MyGamesHelpTexts.hpp"
#include "Client/LibraryViews/VDGameCollectionViewItem.hpp"
#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"
#include "Client/LibraryViews/VDMyGamesDragAndDrop.hpp"
#include "Client/LibraryViews/VDNearRowFill.hpp"
#include "Client/LibraryViews/VDProgressIndicator.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/UserMotion.hpp"
#include "Platform/UI/Appearance.hpp"
#include "Platform/UI/SharedObjectListModel.hpp"

#include <gtkmm/gestureclick.h>
#include <gtkmm/label.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

// The main window's search results view.
constexpr int searchResultsView = 4;

std::string lowercase(std::string text)
{
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string sizeText(VDGame &game)
{
    const double bytes = game.allocatedSizeOnDisk().doubleValue();
    return bytes > 0 ? Downloads::DownloadProgressText::byteCount(std::uint64_t(bytes)) : std::string();
}

// The cell a list item holds, noted on the item when it was made.
GQuark rowCellQuark()
{
    static const GQuark quark = g_quark_from_static_string("vd-game-row-cell");
    return quark;
}

// Each column's factory holds the table's near-row fill (a copy of the controller's pointer).
VDNearRowFill &nearRowFillOf(gpointer data)
{
    return **static_cast<std::shared_ptr<VDNearRowFill> *>(data);
}

void forgetNearRowFill(gpointer data, GClosure *)
{
    delete static_cast<std::shared_ptr<VDNearRowFill> *>(data);
}

// The record a list item stands for now.
std::shared_ptr<VDGame> gameOfItem(GtkListItem *item)
{
    auto *object = static_cast<GObject *>(gtk_list_item_get_item(item));
    auto *shared =
        object ? dynamic_cast<Platform::SharedObjectItem *>(Glib::ObjectBase::_get_current_wrapper(object)) : nullptr;
    return shared ? shared->get<VDGame>() : nullptr;
}

void bindRowCell(GtkSignalListItemFactory *, GtkListItem *item, gpointer data)
{
    auto *cell = static_cast<VDGameCell *>(g_object_get_qdata(G_OBJECT(item), rowCellQuark()));
    if (!cell || !gtk_list_item_get_item(item))
        return;
    VDNearRowFill &nearFill = nearRowFillOf(data);
    const guint position = gtk_list_item_get_position(item);
    const bool fillNow = nearFill.fillsAtBind(position);
    const bool shownOrHidden = cell->bind(gameOfItem(item), fillNow);
    nearFill.noteBound(item, position, cell, shownOrHidden, fillNow);
}

void unbindRowCell(GtkSignalListItemFactory *, GtkListItem *item, gpointer data)
{
    if (auto *cell = static_cast<VDGameCell *>(g_object_get_qdata(G_OBJECT(item), rowCellQuark()))) {
        nearRowFillOf(data).noteUnbound(cell);
        cell->unbind();
    }
}

} // namespace

std::optional<VDSortDescriptor> VDGameViewController::sortDescriptorForColumn(const std::string &identifier,
                                                                              bool ascending)
{
    if (identifier == "title")
        return VDSortDescriptor::title(ascending);
    if (identifier == "status")
        return VDSortDescriptor::gameSortByAction(ascending);
    if (identifier == "genre")
        return VDSortDescriptor::gameSortByCategoryName(ascending);
    if (identifier == "size")
        return VDSortDescriptor::allocatedSizeOnDisk(ascending);
    if (identifier == "lastPlayed")
        return VDSortDescriptor::gameSortByLastPlayed(ascending);
    if (identifier == "order")
        return VDSortDescriptor::gameSortByCategoryTags(ascending);
    return std::nullopt;
}

VDGameViewController::VDGameViewController(VDGameViewEnvironment environment)
    : environment_(std::move(environment)), list_(*environment_.gameList), model_(list_),
      shownRows_(model_.model()), root_(Gtk::Orientation::VERTICAL), topBar_(Gtk::Orientation::HORIZONTAL, 6),
      gear_(environment_), sortAheadPictures_(list_, sortAheadSources())
{
    VDGame::loadStatusImages(); // before the first row binds: the status buttons and actions
    VDGenreTransformer::registerTransformer();
    root_.add_css_class("vd-mygames");
    root_.set_name("VDGameView");
    topBar_.add_css_class("vd-mygames-bar");
    gear_.set_margin(4);
    gear_.set_halign(Gtk::Align::END);
    gear_.set_hexpand(true);
    gear_.set_tooltip_text(VDGameServices::current()->localized("VDGameViewMenus", "Options"));
    topBar_.append(gear_);

    selection_ = Gtk::SingleSelection::create(shownRows_.model());
    selection_->set_autoselect(false);
    selection_->set_can_unselect(true);
    nearFill_ = std::make_shared<VDNearRowFill>(GTK_WIDGET(table_.gobj()), tableScroll_.get_vadjustment()->gobj(),
                                                // Asked at every bind of a scroll step: the toolkit's call.
                                                [selection = selection_] {
                                                    return g_list_model_get_n_items(G_LIST_MODEL(selection->gobj()));
                                                },
                                                gameOfItem);
    // A sort keeps the table's rows where they are: the list's new order reaches their cells
    // here, the near ones at once, and the toolkit binds no row again. The grid binds its own.
    model_.setRebinder([this, fill = std::weak_ptr<VDNearRowFill>(nearFill_)](std::size_t, std::size_t) {
        auto near = fill.lock();
        if (!near || grid_.get_model())
            return false;
        near->rebindBoundCells();
        return true;
    });
    // A shortened list's rows go a few a frame while the table shows (the grid can't hide
    // them), and the rows left stay in sight: the toolkit keeps the view on a row that goes.
    model_.setRetirer([this](std::size_t remaining) {
        return table_.get_mapped() && !grid_.get_model() &&
               (remaining == 0 || tableScroll_.get_vadjustment()->get_value() <= 0);
    });
    buildTable();
    buildGrid();
    makeDragAndDrop();

    tableScroll_.set_child(table_);
    tableScroll_.set_vexpand(true);
    // A help popover would point past its row once the rows scroll.
    for (const auto &adjustment : {tableScroll_.get_vadjustment(), tableScroll_.get_hadjustment()}) {
        connections_.push_back(adjustment->signal_value_changed().connect([this] { closeHelp(); }));
        // So does a table that changed size with its window (resized, maximised, full screen).
        connections_.push_back(adjustment->signal_changed().connect(
            [this, adjustment = adjustment.get(), pageSize = adjustment->get_page_size()]() mutable {
                if (adjustment->get_page_size() == pageSize)
                    return;
                pageSize = adjustment->get_page_size();
                closeHelp();
            }));
    }
    gridScroll_.set_child(grid_);
    gridScroll_.set_vexpand(true);
    for (auto *scroll : {&tableScroll_, &gridScroll_})
        for (const auto &adjustment : {scroll->get_vadjustment(), scroll->get_hadjustment()})
            noteMotionOf(adjustment);
    stack_.add(tableScroll_, "table");
    stack_.add(gridScroll_, "grid");
    stack_.set_visible_child("table");
    content_.set_child(stack_);
    content_.add_overlay(overlay_);
    loadingSpinner_.set_halign(Gtk::Align::CENTER);
    loadingSpinner_.set_valign(Gtk::Align::CENTER);
    loadingSpinner_.set_size_request(32, 32);
    loadingSpinner_.set_visible(false);
    content_.add_overlay(loadingSpinner_);
    content_.set_vexpand(true);
    root_.append(topBar_);
    root_.append(content_);

    if (list_.sortDescriptors().empty())
        list_.setSortDescriptors({VDSortDescriptor::title()});

    updateColors(true);

    std::weak_ptr<bool> alive = alive_;
    arrangedToken_ = list_.addArrangedObjectsObserver([this, alive] {
        retiringRows_.follow();
        followListLength();
        // The model (told first) keeps its items at their places: the selection follows its
        // record now, before a frame could show it on the row that took the place.
        syncSelectionFromList();
        // The rest not inside the list's notice: queued, as the list may still be changing.
        Platform::MainQueue::async([this, alive] {
            if (!alive.expired())
                arrangedObjectsChanged();
        });
    });
    // Off screen the table is made while the main thread is idle; shown, at once.
    prepareTableWhenIdle();
    connections_.push_back(root_.signal_map().connect([this] { showRowsOnceRecordsRead(); }));
    // Gone from the screen, the rows have no frame to wait for.
    connections_.push_back(root_.signal_unmap().connect([this] {
        letLoadGoOn();
        sortAheadPictures_.stop();
    }));
    connections_.push_back(
        selection_->signal_selection_changed().connect([this](guint, guint) { selectionChanged(); }));
    connections_.push_back(
        Platform::Appearance::shared().signalChanged().connect([this] { updateColors(active_); }));
    connections_.push_back(root_.signal_realize().connect([this] { followWindow(); }));
    syncSortIndicator();
    syncSelectionFromList();
    showOrHideOverlays();
}

VDGameViewController::~VDGameViewController()
{
    *alive_ = false;
    // The columns' factories may outlive this controller until the table goes.
    nearFill_->detach();
    dragAndDrop_.reset();
    alive_.reset();
    list_.removeArrangedObjectsObserver(arrangedToken_);
    for (auto &connection : connections_)
        connection.disconnect();
    if (auto display = Gdk::Display::get_default(); display && style_)
        Gtk::StyleContext::remove_provider_for_display(display, style_);
}

void VDGameViewController::addColumn(const std::string &identifier, const std::string &title, int width,
                                     bool expand, const std::function<Gtk::Widget *()> &makeCell)
{
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([makeCell](const Glib::RefPtr<Gtk::ListItem> &item) {
        Gtk::Widget *widget = makeCell();
        item->set_child(*widget);
        VDRetiringRows::noteCellOfItem(*widget, item->gobj());
        g_object_set_qdata(G_OBJECT(item->gobj()), rowCellQuark(), dynamic_cast<VDGameCell *>(widget));
    });
    // A scroll or a sort binds every row kept around the visible ones again: these two run
    // on the toolkit's own objects, without wrapping the list item at each call.
    g_signal_connect_data(factory->gobj(), "bind", G_CALLBACK(bindRowCell),
                          new std::shared_ptr<VDNearRowFill>(nearFill_), forgetNearRowFill, GConnectFlags(0));
    g_signal_connect_data(factory->gobj(), "unbind", G_CALLBACK(unbindRowCell),
                          new std::shared_ptr<VDNearRowFill>(nearFill_), forgetNearRowFill, GConnectFlags(0));
    auto column = Gtk::ColumnViewColumn::create(title, factory);
    cellFill_.defer(column);
    column->set_resizable(identifier != ColumnOrderRule::firstColumn);
    column->set_expand(expand);
    if (width > 0)
        column->set_fixed_width(width);
    if (sortDescriptorForColumn(identifier, true))
        column->set_sorter(sortProbe_.sorterFor(identifier));
    table_.append_column(column);
    columns_[identifier] = column;
}

void VDGameViewController::showRowsOnceRecordsRead()
{
    if (awaitingLibrary_)
        return;
    if (!environment_.afterLibraryRecords) {
        attachTableModel();
        return;
    }
    awaitingLibrary_ = true;
    std::weak_ptr<bool> alive = alive_;
    environment_.afterLibraryRecords([this, alive](std::shared_ptr<void> hold) {
        if (!alive.expired())
            libraryRecordsRead(std::move(hold));
    });
    if (!awaitingLibrary_)
        return;
    // Hidden before the next frame: the table and the grid draw and lay out no row meanwhile.
    stack_.set_visible(false);
    loadingSpinner_.start();
    loadingSpinner_.set_visible(true);
    showOrHideOverlays();
}

void VDGameViewController::followListLength()
{
    // A short list keeps the table to its rows (a screenful at least), so that when it grows
    // the table makes no others before the frame; grown, the rest follow a few a frame. Rows
    // retiring are the model's until they go.
    if (table_.get_model() && !isShowingGrid() && !retiringRows_.retiring())
        shownRows_.followLength(guint(list_.arrangedObjects().size()), VDFirstShowRows::rowsForScreen(rowHeight_),
                                table_);
}

void VDGameViewController::libraryRecordsRead(std::shared_ptr<void> loadHold)
{
    if (!std::exchange(awaitingLibrary_, false))
        return;
    loadingSpinner_.stop();
    loadingSpinner_.set_visible(false);
    stack_.set_visible(true);
    if (root_.get_mapped()) {
        attachTableModel();
        // What the load does after its records waits until the rows are drawn, or a few
        // seconds when no frame comes (a window minimised meanwhile draws none).
        loadHold_ = std::move(loadHold);
        if (loadHold_) {
            afterRowsDrawn_.start(table_, [this] {
                loadHold_.reset();
                return false;
            });
            Platform::MainQueue::after(longestLoadHold, [this, alive = std::weak_ptr<bool>(alive_)] {
                if (!alive.expired())
                    letLoadGoOn();
            });
        }
    }
    showOrHideOverlays();
}

void VDGameViewController::letLoadGoOn()
{
    afterRowsDrawn_.stop();
    loadHold_.reset();
}

void VDGameViewController::attachTableModel()
{
    cellFill_.fillAll();
    giveTableItsModel();
    shownRows_.growAfterNextFrame(table_);
    // Shown, the table may be sorted by any column any moment.
    std::vector<std::vector<VDSortDescriptor>> sorts;
    for (const auto &[identifier, column] : columns_)
        if (auto descriptor = sortDescriptorForColumn(identifier, true))
            sorts.push_back({std::move(*descriptor)});
    list_.readSortsAhead(std::move(sorts));
    sortAheadPictures_.arrangementChanged();
}

VDSortAheadPictures::Sources VDGameViewController::sortAheadSources()
{
    VDSortAheadPictures::Sources sources;
    sources.sorts = [this] {
        std::vector<std::vector<VDSortDescriptor>> sorts;
        for (const auto &[identifier, column] : columns_)
            for (const bool ascending : {true, false})
                if (auto descriptor = sortDescriptorForColumn(identifier, ascending))
                    sorts.push_back({std::move(*descriptor)});
        return sorts;
    };
    sources.rowsInSight = [this] {
        return std::size_t(std::max(0, tableScroll_.get_height()) / std::max(1, rowHeight_) + 1);
    };
    sources.shownArt = [this]() -> const VDBoxshotImageView * {
        if (!table_.get_mapped() || stack_.get_visible_child() != &tableScroll_)
            return nullptr;
        // Any row's art on screen: they are all of one size.
        std::vector<GtkWidget *> pending{GTK_WIDGET(table_.gobj())};
        while (!pending.empty()) {
            GtkWidget *widget = pending.back();
            pending.pop_back();
            if (!gtk_widget_get_mapped(widget))
                continue;
            // Only a widget of ours has a wrapper to look at; none is made for the others.
            auto *wrapper = Glib::ObjectBase::_get_current_wrapper(G_OBJECT(widget));
            if (auto *art = dynamic_cast<VDBoxshotImageView *>(wrapper); art && art->get_width() > 0)
                return art;
            for (GtkWidget *child = gtk_widget_get_first_child(widget); child;
                 child = gtk_widget_get_next_sibling(child))
                pending.push_back(child);
        }
        return nullptr;
    };
    return sources;
}

void VDGameViewController::giveTableItsModel()
{
    if (table_.get_model())
        return;
    // A selected row past the first screen is shown whole from the start.
    const guint count = VDFirstShowRows::rowsForScreen(rowHeight_);
    const guint selected = selection_->get_selected();
    if (selected == GTK_INVALID_LIST_POSITION || selected < count)
        shownRows_.limit(count);
    table_.set_model(selection_);
}

void VDGameViewController::holdTable()
{
    tableHeld_ = true;
}

void VDGameViewController::releaseTable()
{
    if (!std::exchange(tableHeld_, false))
        return;
    prepareTableWhenIdle();
}

void VDGameViewController::prepareTableWhenIdle()
{
    if (tablePreparing_)
        return;
    tablePreparing_ = true;
    // One step per idle turn: the rows with empty cells, then one column's cells at a time,
    // so that no turn keeps the main thread for long.
    std::weak_ptr<bool> alive = alive_;
    Platform::MainQueue::asyncWhenIdle([this, alive] {
        if (alive.expired())
            return;
        tablePreparing_ = false;
        if (tableHeld_)
            return;
        if (!table_.get_model())
            giveTableItsModel();
        else if (!cellFill_.fillNext())
            return;
        prepareTableWhenIdle();
    });
}

void VDGameViewController::buildTable()
{
    table_.set_reorderable(true);
    table_.set_show_row_separators(false);
    table_.set_show_column_separators(false);
    table_.add_css_class("vd-mygames-table");
    const auto text = [](const char *english) {
        return VDGameServices::current()->localized("VDMyGames", english);
    };
    const auto help = [this](Gtk::Widget &button, const std::shared_ptr<VDGame> &game) {
        onShowHelpForButton(button, game);
    };
    addColumn("image", "", 96, false, [] { return Gtk::make_managed<VDGameImageCell>(); });
    addColumn("title", text("Title"), 0, true, [help] { return Gtk::make_managed<VDGameTitleCell>(help); });
    addColumn("status", text("Status"), 150, false, [this] {
        return Gtk::make_managed<VDGameStatusCell>(environment_, [this] { return actionMenuMoment(); });
    });
    addColumn("genre", text("Genre"), 130, false, [] {
        return Gtk::make_managed<VDGameTextCell>([](VDGame &game) {
            return VDGenreTransformer::transformedValue(game.valueForKey("categoryName")).stringValue();
        });
    });
    // Room for the longest size ("999.9 MB") beside its help button.
    addColumn("size", text("Size"), 125, false, [this] {
        return Gtk::make_managed<VDGameSizeCell>(
            sizeText, [this](Gtk::Widget &button) { onShowHelpForSizeButton(button); },
            sizeMiniButtonHiddenChanged_, sizeMiniButtonHidden_);
    });
    addColumn("lastPlayed", text("Last Played"), 130, false, [] {
        return Gtk::make_managed<VDGameTextCell>([](VDGame &game) { return game.lastPlayedAsString(); });
    });
    addColumn("order", "#", 40, false, [this] {
        return Gtk::make_managed<VDGameTextCell>([this](VDGame &game) {
            const auto &tag = list_.currentTag();
            if (!tag)
                return std::string();
            const auto tags = game.categoryTags();
            const auto found = tags.find(*tag);
            const auto index = found == tags.end() ? -1 : found->second.integerValue(-1);
            return index < 0 ? std::string() : std::to_string(index + 1);
        });
    });
    columnOrder_ = columnOrder();
    // A resized column keeps its new width as its fixed width.
    for (const auto &[identifier, column] : columns_)
        connections_.push_back(
            column->property_fixed_width().signal_changed().connect([this] { updateSizeMiniButtonHidden(); }));
    updateSizeMiniButtonHidden();

    connections_.push_back(
        table_.signal_activate().connect([this](guint position) { onPerformDoubleClick(position); }));
    if (auto sorter = table_.get_sorter())
        connections_.push_back(
            sorter->signal_changed().connect([this](Gtk::Sorter::Change) { sortChanged(); }));
    connections_.push_back(table_.get_columns()->signal_items_changed().connect(
        [this](guint, guint, guint) { columnsChanged(); }));

    // The row under the pointer is selected before its buttons take the press.
    auto press = Gtk::GestureClick::create();
    press->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    press->set_button(0);
    press->signal_pressed().connect([this](int, double x, double y) { selectRowAt(x, y); });
    table_.add_controller(press);
}

void VDGameViewController::buildGrid()
{
    auto factory = Gtk::SignalListItemFactory::create();
    const auto help = [this](Gtk::Widget &button, const std::shared_ptr<VDGame> &game) {
        onShowHelpForButton(button, game);
    };
    factory->signal_setup().connect([this, help](const Glib::RefPtr<Gtk::ListItem> &item) {
        auto *tile = Gtk::make_managed<VDGameCollectionViewItem>(
            environment_, [this] { return actionMenuMoment(); }, help);
        tiles_.insert(tile);
        // Tiles outlive the controller when the grid goes with it.
        std::weak_ptr<bool> alive = alive_;
        tile->signal_destroy().connect([this, tile, alive] {
            if (!alive.expired())
                tiles_.erase(tile);
        });
        item->set_child(*tile);
        // Selection comes from the list item.
        item->property_selected().signal_changed().connect([item = item.get(), alive] {
            if (alive.expired())
                return;
            if (auto *tile = dynamic_cast<VDGameCollectionViewItem *>(item->get_child()))
                tile->setSelected(item->get_selected());
        });
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem> &item) {
        if (auto *tile = dynamic_cast<VDGameCollectionViewItem *>(item->get_child())) {
            tile->bind(VDGameListModel::gameForItem(item->get_item()));
            tile->setSelected(item->get_selected());
        }
    });
    factory->signal_unbind().connect([](const Glib::RefPtr<Gtk::ListItem> &item) {
        if (auto *tile = dynamic_cast<VDGameCollectionViewItem *>(item->get_child()))
            tile->unbind();
    });
    // The grid gets the model when it is shown (debugToggleMyGamesCollection): hidden, it
    // would still make and bind tiles for thousands of records on every change.
    grid_.set_factory(factory);
    // As many tiles side by side as a 4K screen holds. The toolkit keeps thirty rows of the
    // most columns bound, and each bound tile shows (and fetches) its record's picture: at 99,
    // some three thousand.
    grid_.set_max_columns(16);
    grid_.set_min_columns(1);
    grid_.add_css_class("vd-mygames-grid");
}

// ---- State shown ---------------------------------------------------------------------

void VDGameViewController::arrangedObjectsChanged()
{
    // Whoever sorted the list (a header click, a saved sort, another view), the arrow follows.
    if (const auto &descriptors = list_.sortDescriptors();
        !descriptors.empty() && shownSort_ != std::make_pair(descriptors.front().key, descriptors.front().ascending))
        syncSortIndicator();
    syncSelectionFromList();
    showOrHideOverlays();
    if (table_.get_model() && table_.get_mapped()) {
        const double top = tableScroll_.get_vadjustment()->get_value();
        sortAheadPictures_.prepareInSight(std::size_t(std::max(0.0, top) / std::max(1, rowHeight_)));
        sortAheadPictures_.arrangementChanged();
    }
    // Filtered or sorted again, the rows have moved from under an open help popover.
    if (arrangementUnderHelp_ != list_.arrangementVersion()) {
        arrangementUnderHelp_ = list_.arrangementVersion();
        closeHelp();
    }
}

void VDGameViewController::syncSelectionFromList()
{
    const auto &arranged = list_.arrangedObjects();
    const auto &selected = list_.selectedObjects();
    guint position = GTK_INVALID_LIST_POSITION;
    if (!selected.empty())
        for (std::size_t i = 0; i < arranged.size(); ++i)
            if (arranged[i] == selected.front()) {
                position = guint(i);
                break;
            }
    if (selection_->get_selected() == position)
        return;
    if (position != GTK_INVALID_LIST_POSITION && position >= selection_->get_n_items())
        shownRows_.showAll();
    syncingSelection_ = true;
    selection_->set_selected(position);
    syncingSelection_ = false;
}

void VDGameViewController::selectionChanged()
{
    if (syncingSelection_)
        return;
    const guint position = selection_->get_selected();
    const auto &arranged = list_.arrangedObjects();
    if (position == GTK_INVALID_LIST_POSITION || position >= arranged.size())
        list_.setSelectedObjects({});
    else
        list_.setSelectedObjects({arranged[position]});
}

void VDGameViewController::makeDragAndDrop()
{
    VDMyGamesDragAndDrop::Hooks hooks;
    hooks.insertLocalGame = environment_.insertLocalGame;
    hooks.showRefusal = [this](bool refused) {
        if (!refused) {
            showOrHideOverlays();
            return;
        }
        const Gdk::RGBA light(251 / 255.0, 252 / 255.0, 253 / 255.0, 0.6);
        const Gdk::RGBA dark(22 / 255.0, 29 / 255.0, 37 / 255.0, 0.6);
        overlay_.showOverlayImageNamed("mg_cant_do_that", light, "mg_cant_do_that_dm", dark, "",
                                       Platform::Appearance::shared().isDark());
        overlay_.set_visible(true);
    };
    hooks.showFinderRefusal = [] {
        Extensions::showWithTitle(VDAlertGamesFromTheMacOSFinderCantBeDragged,
                                  VDAlertSelectAddYourOwnOrAllGamesIn, Extensions::VDAlertStyleInformational);
    };
    hooks.showNotice = [](const std::string &title, const std::string &message) {
        Extensions::showWithTitle(title, message, Extensions::VDAlertStyleInformational);
    };
    hooks.selectionColor = [this] {
        const auto &rgb = colors_.selection;
        return Gdk::RGBA(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
    };
    dragAndDrop_ = std::make_unique<VDMyGamesDragAndDrop>(table_, list_, std::move(hooks));
}

void VDGameViewController::selectRowAt(double x, double y)
{
    Gtk::Widget *picked = table_.pick(x, y, Gtk::PickFlags::DEFAULT);
    for (Gtk::Widget *widget = picked; widget && widget != &table_; widget = widget->get_parent()) {
        if (auto *cell = dynamic_cast<VDGameCell *>(widget)) {
            const auto game = cell->game();
            const auto &arranged = list_.arrangedObjects();
            for (std::size_t i = 0; i < arranged.size(); ++i)
                if (arranged[i] == game) {
                    selection_->set_selected(guint(i));
                    return;
                }
            return;
        }
    }
}

void VDGameViewController::showOrHideOverlays()
{
    if (awaitingLibrary_) {
        overlay_.set_visible(false);
        return;
    }
    std::optional<std::string> text;
    const auto &search = list_.searchString();
    const bool searching = environment_.currentView && environment_.currentView() == searchResultsView &&
                           search && !search->empty();
    if (list_.arrangedObjects().empty())
        text = searching ? MyGamesHelpTexts::noResultsText(*search)
                         : MyGamesHelpTexts::overlayText(list_.currentTag(), list_.categoryName().value_or(""));
    if (!text) {
        overlay_.set_visible(false);
        return;
    }
    // Nothing to add when nothing matched: the words alone.
    const std::string image = searching ? "" : "mg_empty_ayo";
    overlay_.showOverlayImageNamed(image, std::nullopt, searching ? "" : "mg_empty_ayo_dm", std::nullopt, *text,
                                   Platform::Appearance::shared().isDark());
}

// ---- Sorting and columns -------------------------------------------------------------

void VDGameViewController::sortChanged()
{
    if (syncingSort_)
        return;
    const auto sort = sortProbe_.primarySort(table_.get_sorter());
    if (!sort)
        return;
    if (auto descriptor = sortDescriptorForColumn(sort->columnID, sort->ascending)) {
        std::vector<VDSortDescriptor> sorts{std::move(*descriptor)};
        sortAheadPictures_.prepareNow(sorts);
        list_.setSortDescriptors(std::move(sorts));
    }
}

void VDGameViewController::syncSortIndicator()
{
    const auto &descriptors = list_.sortDescriptors();
    if (descriptors.empty())
        return;
    const VDSortDescriptor &first = descriptors.front();
    shownSort_ = std::make_pair(first.key, first.ascending);
    const std::string key = lowercase(first.key);
    Glib::RefPtr<Gtk::ColumnViewColumn> sorted;
    std::string sortedIdentifier;
    for (const auto &[identifier, column] : columns_) {
        const auto descriptor = sortDescriptorForColumn(identifier, true);
        if (descriptor && lowercase(descriptor->key).find(key) != std::string::npos) {
            sorted = column;
            sortedIdentifier = identifier;
            break;
        }
    }
    // A header click has set the arrow already: set again, every header would be told anew.
    if (sorted &&
        sortProbe_.primarySort(table_.get_sorter()) == std::optional(VDColumnSort{sortedIdentifier, first.ascending}))
        return;
    syncingSort_ = true;
    table_.sort_by_column(sorted, first.ascending ? Gtk::SortType::ASCENDING : Gtk::SortType::DESCENDING);
    syncingSort_ = false;
}

std::vector<std::string> VDGameViewController::columnOrder()
{
    std::vector<std::string> order;
    auto columns = table_.get_columns();
    for (guint i = 0; i < columns->get_n_items(); ++i)
        if (auto column = columns->get_object(i))
            for (const auto &[identifier, known] : columns_)
                if (known.get() == column.get())
                    order.push_back(identifier);
    return order;
}

Glib::RefPtr<Gtk::ColumnViewColumn> VDGameViewController::column(const std::string &identifier) const
{
    const auto found = columns_.find(identifier);
    return found == columns_.end() ? Glib::RefPtr<Gtk::ColumnViewColumn>() : found->second;
}

void VDGameViewController::columnsChanged()
{
    if (fixingColumns_)
        return;
    const auto order = columnOrder();
    // A move shows as a removal and an insertion; wait until every column is back.
    if (order.size() != columns_.size())
        return;
    const auto repaired = ColumnOrderRule::repair(columnOrder_, order);
    if (!repaired) {
        columnOrder_ = order;
        return;
    }
    fixingColumns_ = true;
    for (std::size_t i = 0; i < repaired->size(); ++i)
        table_.insert_column(guint(i), columns_.at((*repaired)[i]));
    fixingColumns_ = false;
    columnOrder_ = columnOrder();
    // A resized column keeps its new width as its fixed width.
    for (const auto &[identifier, column] : columns_)
        connections_.push_back(
            column->property_fixed_width().signal_changed().connect([this] { updateSizeMiniButtonHidden(); }));
    updateSizeMiniButtonHidden();
}

// ---- Look ----------------------------------------------------------------------------

void VDGameViewController::setRowHeight(double stored)
{
    const int height = MyGamesStyle::rowHeight(stored);
    if (height == rowHeight_)
        return;
    rowHeight_ = height;
    applyStyle();
}

void VDGameViewController::applyStyle()
{
    // A new sheet in place of the old one: reloading a sheet in place leaves some nodes
    // (the column headers) with their old style.
    auto sheet = Gtk::CssProvider::create();
    sheet->signal_parsing_error().connect(
        [](const Glib::RefPtr<const Gtk::CssSection> &, const Glib::Error &error) {
            VDLog(VDLogLevelError, "My Games style: {}", error.what());
        });
    sheet->load_from_data(MyGamesStyle::css(colors_, rowHeight_, MyGamesStyle::resourceURL));
    auto display = Gdk::Display::get_default();
    if (!display)
        return;
    Gtk::StyleContext::add_provider_for_display(display, sheet, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    if (style_)
        Gtk::StyleContext::remove_provider_for_display(display, style_);
    style_ = sheet;
}

void VDGameViewController::updateColors(bool active)
{
    active_ = active;
    const bool dark = Platform::Appearance::shared().isDark();
    colors_ = MyGamesColors::forAppearance(dark, active);
    applyStyle();
    VDProgressIndicator::updateColors(dark);
    gear_.setFaceImage(colors_.gearImage);
    for (auto *tile : tiles_)
        tile->updateColors();
    if (overlay_.get_visible())
        showOrHideOverlays();
    // Images drawn by the cells change with the appearance only.
    if (darkModeEnabled_ == dark)
        return;
    darkModeEnabled_ = dark;
    ++tableReloads_;
    table_.queue_draw();
    grid_.queue_draw();
}

bool VDGameViewController::windowIsActive() const
{
    auto *window = dynamic_cast<const Gtk::Window *>(root_.get_root());
    return !window || window->is_active();
}

void VDGameViewController::noteMotionOf(const Glib::RefPtr<Gtk::Adjustment> &adjustment)
{
    // A step over the same content is the user's (a scroll, a fling's frame); one that comes
    // with more or fewer rows is the list's own, keeping its place while the library loads.
    connections_.push_back(adjustment->signal_value_changed().connect(
        [adjustment = adjustment.get(), upper = adjustment->get_upper()]() mutable {
            if (adjustment->get_upper() == upper)
                Platform::UserMotion::noteMotion();
            upper = adjustment->get_upper();
        }));
}

void VDGameViewController::closeHelp()
{
    if (environment_.closeHelp)
        environment_.closeHelp(root_);
}

void VDGameViewController::followWindow()
{
    auto *window = dynamic_cast<Gtk::Window *>(root_.get_root());
    if (!window)
        return;
    connections_.push_back(
        window->property_is_active().signal_changed().connect([this] { updateColors(windowIsActive()); }));
    updateColors(windowIsActive());
    // A help popover points at a row's place: a window that changes size or goes takes it away.
    const auto close = [this] { closeHelp(); };
    connections_.push_back(window->property_fullscreened().signal_changed().connect(close));
    connections_.push_back(window->property_maximized().signal_changed().connect(close));
    connections_.push_back(window->property_default_width().signal_changed().connect(close));
    connections_.push_back(window->property_default_height().signal_changed().connect(close));
    connections_.push_back(window->signal_hide().connect(close));
}

ActionMenuMoment VDGameViewController::actionMenuMoment() const
{
    ActionMenuMoment moment;
    moment.signedIn = environment_.isSignedIn && environment_.isSignedIn();
    moment.online = environment_.isOnline && environment_.isOnline();
    if (environment_.isOptionHeld) {
        moment.optionHeld = environment_.isOptionHeld();
    } else if (auto display = Gdk::Display::get_default()) {
        if (auto seat = display->get_default_seat())
            if (auto keyboard = seat->get_keyboard())
                moment.optionHeld = (keyboard->get_modifier_state() & Gdk::ModifierType::ALT_MASK) ==
                                    Gdk::ModifierType::ALT_MASK;
    }
    moment.debugEnableAll = list_.debugEnableAllActionMenus.value_or(false);
    moment.categoryName = list_.categoryName().value_or("");
    return moment;
}

// ---- Actions -------------------------------------------------------------------------

void VDGameViewController::debugToggleMyGamesCollection()
{
    const bool showGrid = !isShowingGrid();
    if (showGrid) {
        retiringRows_.finish();
        shownRows_.showAll();
        grid_.set_model(selection_);
    }
    stack_.set_visible_child(showGrid ? "grid" : "table");
    if (!showGrid)
        grid_.set_model({});
}

bool VDGameViewController::isShowingGrid() const
{
    return stack_.get_visible_child_name() == "grid";
}

void VDGameViewController::performDefaultActionWithGame(const std::shared_ptr<VDGame> &game)
{
    if (game && environment_.performDefaultAction)
        environment_.performDefaultAction(game);
}

void VDGameViewController::onPerformDoubleClick(unsigned position)
{
    if (position == GTK_INVALID_LIST_POSITION)
        return;
    const auto &selected = list_.selectedObjects();
    if (!selected.empty() && environment_.playGame)
        environment_.playGame(selected.front());
}

void VDGameViewController::onShowHelpForButton(Gtk::Widget &button, const std::shared_ptr<VDGame> &game)
{
    if (!game)
        return;
    const auto &arranged = list_.arrangedObjects();
    if (std::find(arranged.begin(), arranged.end(), game) == arranged.end())
        return;
    const GameHelpDecision decision = MyGamesHelpTexts::helpForGame(*game);
    switch (decision.kind) {
    case GameHelpDecision::Kind::BuyGame:
        if (environment_.buyGame)
            environment_.buyGame(game);
        break;
    case GameHelpDecision::Kind::ShowText:
        if (environment_.showHelp)
            environment_.showHelp(button, decision.text);
        break;
    case GameHelpDecision::Kind::Nothing:
        break;
    }
}

void VDGameViewController::onShowHelpForSizeButton(Gtk::Widget &button)
{
    if (environment_.showHelp)
        environment_.showHelp(button, MyGamesHelpTexts::sizeHelpText());
}

void VDGameViewController::updateSizeMiniButtonHidden()
{
    bool hidden = false;
    for (const auto &[identifier, column] : columns_) {
        const auto sort = sortDescriptorForColumn(identifier, true);
        if (!sort || Glib::ustring(sort->key).lowercase().find("allocatedsizeondisk") == Glib::ustring::npos)
            continue;
        if (column->get_fixed_width() >= 0 && column->get_fixed_width() < sizeMiniButtonMinimumWidth)
            hidden = true;
    }
    if (hidden == sizeMiniButtonHidden_)
        return;
    sizeMiniButtonHidden_ = hidden;
    sizeMiniButtonHiddenChanged_.emit(hidden);
}
