/*
 * Shows a category tree as a GTK list and turns clicks, page changes, notifications and game drops
 * into changes of the tree, the badges and the main view. buildModel makes items from the tree,
 * the factory binds them to widgets kept in bound_, and refreshRows repaints those from the tree,
 * highlight_ and badges_. Items name their rows by index, so adding, removing or reordering
 * categories needs buildModel, while a mere change of look needs refreshRows. Choices go through
 * activate, which hands the resulting view switch to apply and the hooks. Queued work that uses
 * the controller holds a weak pointer to alive_.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"

#include "Client/Foundation/ExtensionsAlert.hpp"
#include "Client/Foundation/VDAlertStrings.hpp"
#include "Client/Foundation/VDFormatString.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/LibraryViews/Controls/BoxshotTextures.hpp"
#include "Client/LibraryViews/Controls/VDStyleSheet.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarDropRule.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "Client/LibraryViews/Sidebar/VDWiredCategoryTree.hpp"
#include "Client/LibraryViews/VDGamePasteboard.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDWishlistSaleCheck.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/StringsTable.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/UI/Image.hpp"

#include <glibmm/main.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/treelistrow.h>

// True from the start of a section's fade until endFadeIn or the destructor clears it; one flag
// for the whole process, not one per controller.
bool VDSidebarAnimating = false;

namespace {

VDSidebarController *sharedSource = nullptr;
constexpr double fadeSeconds = 0.25;

} // namespace

VDSidebarController *VDSidebarController::categorySource()
{
    return sharedSource;
}

// Uses no member: the name travels in the notification to the observer set up in
// observeNotifications, which calls animateBoxshot on a later turn of the main queue. With no
// controller observing, nothing flies.
void VDSidebarController::animateBoxshotWithName(const std::string &name)
{
    Platform::MainQueue::async([name] {
        Platform::NotificationCenter::defaultCenter().post("VDAnimateBoxshot", nullptr,
                                                           {{"VDBoxshotName", Platform::Value(name)}});
    });
}

void VDSidebarController::flyBoxshotsOver(Gtk::Window &window)
{
    // Until this exists, animateBoxshot returns before it asks for a picture.
    flight_ = std::make_unique<VDBoxshotFlight>(window);
}

void VDSidebarController::animateBoxshot(const std::string &name)
{
    if (!flight_)
        return;
    auto weak = std::weak_ptr<bool>(alive_);
    // The rest waits for the picture, decoded on the box-art worker; one that cannot be
    // fetched or decoded gives no flight.
    boxshotReceipt_ = VDGame::downloadBoxshotImageForName(
        name, [this, weak](const Platform::HttpRequest *, const Platform::HttpResponse *,
                           const Platform::ImageRef &image) {
            if (!image)
                return;
            BoxshotTextures::shared().ask(image, 1, [this, weak](const Glib::RefPtr<Gdk::Texture> &texture) {
                auto alive = weak.lock();
                // The row is looked up only now, as the list may have been rebuilt or rebound
                // while the picture was loading. The test of *alive stands before flight_ and
                // rowWidget because both belong to the controller.
                auto *target = alive && *alive && texture && flight_
                                   ? rowWidget(VDCategorySectionMyGames, std::nullopt)
                                   : nullptr;
                if (!target)
                    return;
                flight_->fly(texture, *target, [this] {
                    badges_.boxshotLanded();
                    refreshRows();
                });
            });
        });
}

VDSidebarController::VDSidebarController(std::shared_ptr<VDCategoryTree> tree, Hooks hooks)
    : tree_(std::move(tree)), hooks_(std::move(hooks))
{
    style();
    root_.add_css_class("orvelle-sidebar");
    list_.add_css_class("orvelle-sidebar-list");
    list_.set_single_click_activate(true);
    // Stands for VDSBParentScrollView and VDLockedScrollView: no horizontal scroller; the wheel
    // still scrolls, as a section's rows can outgrow a short window.
    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_vexpand(true);
    scroller_.set_child(list_);

    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect(
        [](const Glib::RefPtr<Gtk::ListItem> &item) { item->set_child(*Gtk::make_managed<VDSidebarRow>()); });
    // Bind and unbind capture this, so their connections are kept for the destructor to cut. The
    // setup handler captures nothing and needs no such care.
    factoryConnections_.push_back(
        factory->signal_bind().connect([this](const Glib::RefPtr<Gtk::ListItem> &item) {
            auto row = std::dynamic_pointer_cast<Gtk::TreeListRow>(item->get_item());
            auto entry = row ? std::dynamic_pointer_cast<VDSidebarItem>(row->get_item()) : nullptr;
            auto *widget = dynamic_cast<VDSidebarRow *>(item->get_child());
            if (!entry || !widget)
                return;
            Bound bound{widget, item, entry};
            // A section's entry has no row index, so a name coming from it is dropped.
            widget->renamed = [this, entry](const std::string &name) {
                if (entry->row)
                    // Later, so the row being edited is not rebuilt under its own handler.
                    Platform::MainQueue::async(
                        [this, weak = std::weak_ptr<bool>(alive_), row = *entry->row, name] {
                            if (weak.lock())
                                renameCustom(row, name);
                        });
            };
            // The edit ends with the keyboard on the row, not on a button Return would press.
            widget->editEnded = [this] {
                // With no chosen row on hand to take the keyboard, the list itself takes it, so
                // that it stays in the sidebar.
                if (!focusChosenRow())
                    list_.grab_focus();
            };
            refreshRow(bound);
            // Keyed by the list item, which GTK reuses for other rows. Unbind erases the entry, so
            // the map holds just the rows that have a widget now, and the widget pointers in it
            // are good only that long.
            bound_[item.get()] = bound;
            // This may be the row focusWhenShown is waiting for. The try is queued so that the
            // list finishes binding before the keyboard moves; focusPendingRow itself checks
            // whether the wanted row is there.
            if (pendingFocus_)
                Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
                    if (auto alive = weak.lock(); alive && *alive)
                        focusPendingRow();
                });
            // A name waiting to open: after the list's own work on this row is done.
            if (pendingRename_ && entry->parent == VDCategorySectionMyGames && entry->row == pendingRename_)
                Platform::MainQueue::async([this, weak = std::weak_ptr<bool>(alive_)] {
                    if (auto alive = weak.lock(); alive && *alive)
                        beginPendingRename();
                });
        }));
    factoryConnections_.push_back(
        factory->signal_unbind().connect([this](const Glib::RefPtr<Gtk::ListItem> &item) {
            // The widget is reused for other rows, and its handlers hold the old entry: left in
            // place, a rename could reach the category shown before.
            if (auto *widget = dynamic_cast<VDSidebarRow *>(item->get_child())) {
                widget->renamed = nullptr;
                widget->editEnded = nullptr;
            }
            bound_.erase(item.get());
        }));
    list_.set_factory(factory);
    // A double-click on a custom category renames it in place. The list claims the presses
    // for activation, so the list itself watches them first and finds the row under them.
    auto doubleClick = Gtk::GestureClick::create();
    doubleClick->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    doubleClick->signal_pressed().connect([this, gesture = doubleClick.get()](int presses, double x, double y) {
        if (presses != 2)
            return;
        // pick gives the innermost widget under the pointer, such as a label, so the walk goes up
        // until it meets the row or the list.
        for (auto *widget = list_.pick(x, y); widget && widget != &list_; widget = widget->get_parent())
            if (auto *row = dynamic_cast<VDSidebarRow *>(widget)) {
                // In a name already open the clicks are the editor's (a word is selected).
                if (!row->isEditable() || row->renaming())
                    return;
                // The second press is ours alone: the list would activate the row again and
                // take the keyboard back on release, ending the edit just begun.
                gesture->set_state(Gtk::EventSequenceState::CLAIMED);
                // A name still waiting to open would otherwise open later, on top of this edit.
                pendingRename_.reset();
                row->beginRename();
                return;
            }
    });
    list_.add_controller(doubleClick);
    // The position counts the list as unfolded at the moment, sections and rows together. If
    // section 0 is open with 4 rows, positions 1 to 4 are its rows and position 5 is section 1,
    // which is why the tree model, not rows_, finds the entry.
    list_.signal_activate().connect([this](guint position) {
        auto row = treeModel_ ? treeModel_->get_row(position) : nullptr;
        auto entry = row ? std::dynamic_pointer_cast<VDSidebarItem>(row->get_item()) : nullptr;
        if (entry)
            activate(entry->parent, entry->row);
    });

    addButton_.set_icon_name("list-add-symbolic");
    addButton_.set_tooltip_text(Platform::localizedString("Add a custom category"));
    removeButton_.set_icon_name("list-remove-symbolic");
    removeButton_.set_tooltip_text(Platform::localizedString("Remove the custom category"));
    // Clicks leave the keyboard where it was: a later Return must not make another category.
    addButton_.set_focus_on_click(false);
    removeButton_.set_focus_on_click(false);
    addButton_.signal_clicked().connect([this] { onAddCustom(); });
    removeButton_.signal_clicked().connect([this] { onRemoveCustom(); });
    customButtons_.pack_start(addButton_);
    customButtons_.pack_start(removeButton_);
    customButtons_.add_css_class("sb-custom-buttons");
    customButtons_.set_visible(false);

    root_.append(scroller_);
    root_.append(customButtons_);
    root_.append(sidebarBase_);
    buildModel();
    observeNotifications();
    acceptGameDrops();
    sharedSource = this;
}

// The order matters. alive_ goes false first, so queued work that reads it stops; the waiting map
// signals and the factory are cut before bound_ is emptied; and the list leaves its window before
// its model is taken away.
VDSidebarController::~VDSidebarController()
{
    *alive_ = false;
    boxshotReceipt_.reset();
    pendingRenameMap_.disconnect();
    pendingFocusMap_.disconnect();
    // The window outlives this controller: its rows must not reach this object's handlers
    // when the window later unbinds them, so the list leaves the window now, whole and
    // unmapped at once (taking its model away while it is mapped trips GTK's item manager).
    for (auto &connection : factoryConnections_)
        connection.disconnect();
    // With the factory disconnected, unbind no longer clears these handlers, so they are cleared
    // here while bound_ still names the widgets.
    for (const auto &[item, bound] : bound_) {
        bound.widget->renamed = nullptr;
        bound.widget->editEnded = nullptr;
    }
    bound_.clear();
    dropTargetRow_ = nullptr;
    if (fadeTick_)
        list_.remove_tick_callback(fadeTick_);
    VDSidebarAnimating = false;
    if (auto *slot = dynamic_cast<Gtk::Box *>(root_.get_parent()))
        slot->remove(root_);
    else if (root_.get_parent())
        root_.unparent();
    list_.remove_controller(gameDrop_);
    list_.set_model({});
    flight_.reset();
    if (overrideTimer_)
        VDTimerCancel(overrideTimer_);
    // A controller made later has already put itself here; the end of an older one must not take
    // it away.
    if (sharedSource == this)
        sharedSource = nullptr;
}

// The list's CSS background is VDTexturedView's job (a flat colour, no texture image).
void VDSidebarController::style()
{
    VDAddStyleSheetOnce(R"CSS(
        listview.orvelle-sidebar-list { background: #24303c; }
        listview.orvelle-sidebar-list > row { padding: 0; background: none; }
        listview.orvelle-sidebar-list:not(.sb-animating) > row:hover .sb-item:not(.sb-selected):not(.sb-greyed) {
            background: #445061; }
        .sb-row { padding: 3px 12px; min-height: 25px; color: #c8c9cb; }
        .sb-section { padding: 8px 12px; color: #ffffff; font-weight: bold; letter-spacing: 1px;
            border-left: 3px solid transparent; }
        .sb-section.sb-selected { background: #1b2530; border-left-color: #00d2e5; }
        .sb-header { color: #ffffff; font-size: 17px; font-weight: 500; min-height: 35px; }
        .sb-item { font-size: 13px; }
        .sb-item.sb-selected { background: #293746; color: #ffffff; }
        .sb-item.sb-drop-target { background: #00d2e5; color: #1f2a36; }
        .sb-divider { min-height: 19px; padding: 0 12px; }
        .sb-header.sb-greyed { color: #99a0a8; }
        .sb-item.sb-greyed, .sb-section.sb-greyed { color: #7e848d; }
        .sb-section.sb-greyed image { opacity: 0.4; }
        .sb-badge { background: #00d2e5; color: #1f2a36; border-radius: 9px; padding: 0 6px;
            min-width: 6px; font-size: 11px; font-weight: bold; }
        .sb-row entry { color: #000000; background: #ffffff; min-height: 20px; }
        actionbar.sb-custom-buttons, actionbar.sb-custom-buttons > revealer > box {
            background: #24303c; border: none; }
        actionbar.sb-custom-buttons button { color: #e6e7e9; background: none; border: none;
            box-shadow: none; opacity: 1; min-width: 24px; min-height: 22px; }
        actionbar.sb-custom-buttons button:hover { background: rgba(255,255,255,0.14); }
        actionbar.sb-custom-buttons button:disabled { color: rgba(200,201,203,0.3); }
    )CSS");
}

// The hook, when set, decides alone; the global flag is only the fallback.
bool VDSidebarController::online() const
{
    return hooks_.isOnline ? hooks_.isOnline() : VDNetworkOnline.load();
}

// Makes the items anew from the tree's present parents and children. Call it after each change to
// the number or order of categories: the old items keep their old indices and would then name the
// wrong rows or none.
void VDSidebarController::buildModel()
{
    // Asked before the model is replaced, because the replacement can take the row with the
    // keyboard out of the list, and the question would then get another answer.
    const bool keyboardHere = keyboardWithinList();
    // Each section's rows are made once per build and handed out by the tree model.
    sections_ = Gio::ListStore<VDSidebarItem>::create();
    rows_.clear();
    const auto &parents = tree_->parents();
    for (std::size_t parent = 0; parent < parents.size(); ++parent) {
        sections_->append(VDSidebarItem::create(parent, std::nullopt));
        auto rows = Gio::ListStore<VDSidebarItem>::create();
        for (std::size_t row = 0; row < parents[parent]->children.size(); ++row)
            rows->append(VDSidebarItem::create(parent, row));
        rows_.push_back(rows);
    }
    // Both flags are false. Without passthrough, each list item is a TreeListRow around our item,
    // which the bind and activate handlers unwrap; without autoexpand, sections start folded, and
    // expandSelectedSection opens the chosen one.
    treeModel_ = Gtk::TreeListModel::create(
        sections_, [this](const Glib::RefPtr<Glib::ObjectBase> &item) { return childrenOf(item); }, false,
        false);
    if (!selection_) {
        // The list keeps no selection of its own: what looks chosen comes from highlight_ and the
        // tree through refreshRow. A rebuild swaps the tree model underneath and keeps this
        // object.
        selection_ = Gtk::NoSelection::create(treeModel_);
        list_.set_model(selection_);
    } else {
        selection_->set_model(treeModel_);
    }
    expandSelectedSection();
    if (keyboardHere)
        keepKeyboardOnChosenRow();
}

// An empty pointer tells GTK that the item is a leaf, which is the answer for rows and for a
// section index past rows_. A section without children gives an empty store instead.
Glib::RefPtr<Gio::ListModel> VDSidebarController::childrenOf(const Glib::RefPtr<Glib::ObjectBase> &item)
{
    auto entry = std::dynamic_pointer_cast<VDSidebarItem>(item);
    if (!entry || entry->row || entry->parent >= rows_.size())
        return {};
    return rows_[entry->parent];
}

// Unfolds the chosen section, folds the others and repaints. The repaint comes last, so callers
// set highlight_ and the badges before they call this.
void VDSidebarController::expandSelectedSection()
{
    if (!treeModel_)
        return;
    // Folding can unmap the row with the keyboard, so this too is asked beforehand.
    const bool keyboardHere = keyboardWithinList();
    const auto selected = tree_->selectedParentIndex();
    // get_child_row counts sections alone, however many rows are unfolded, whereas get_row would
    // count those rows too. With no section chosen, the comparison is false for each one and all
    // of them fold.
    for (std::size_t parent = 0; parent < rows_.size(); ++parent)
        if (auto row = treeModel_->get_child_row(static_cast<guint>(parent)))
            row->set_expanded(selected == parent);
    refreshRows();
    if (keyboardHere)
        keepKeyboardOnChosenRow();
}

// Reaches only the rows that have a widget now; the others get their look from refreshRow when the
// list binds them.
void VDSidebarController::refreshRows()
{
    for (const auto &[item, bound] : bound_)
        refreshRow(bound);
    updateCustomControls();
}

void VDSidebarController::refreshRow(const Bound &bound)
{
    const auto look = VDSidebarRowLookFor(*tree_, bound.entry->parent, bound.entry->row, online(), badges_,
                                          highlight_, gameDraggedOver_);
    bound.widget->show(look);
    bound.item->set_activatable(look.activatable);
    // Only the rows under a section fade, not the section's own row. The opacity is set on each
    // refresh, also to 1, because a reused widget may still carry the value of an earlier fade.
    const bool fading = fadingSection_ == bound.entry->parent && bound.entry->row.has_value();
    bound.widget->set_opacity(fading ? fadeProgress_ : 1.0);
}

// Fades in the rows of a section that has just been unfolded, unless the hook, or without a hook
// the user's setting, turns animations off. One fade runs at a time: a new one drops the old tick
// without endFadeIn, and refreshRows then brings the earlier section's rows back to full opacity,
// since fadingSection_ already names the new one.
void VDSidebarController::fadeInSection(std::size_t parent)
{
    if (hooks_.sidebarAnimations
            ? !hooks_.sidebarAnimations()
            : !Platform::UserDefaults::standardUserDefaults().boolForKey("SidebarAnimations"))
        return;
    if (fadeTick_)
        list_.remove_tick_callback(fadeTick_);
    fadingSection_ = parent;
    fadeProgress_ = 0;
    // A negative start means that no frame has been seen yet. The first tick fills it in, so time
    // spent before that frame does not shorten the fade.
    fadeStart_ = -1;
    VDSidebarAnimating = true;
    // The style sheet's hover rule leaves out a list with this class, so rows do not light up
    // under the pointer while they fade.
    list_.add_css_class("sb-animating");
    refreshRows();
    fadeTick_ = list_.add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock> &clock) {
        const auto now = clock->get_frame_time();
        if (fadeStart_ < 0)
            fadeStart_ = now;
        // Frame time is in microseconds, so the whole fade is 0.25 * 1e6 = 250000. A frame 100000
        // after the first gives 0.4, and one that comes late is held at 1.
        fadeProgress_ = std::min(1.0, static_cast<double>(now - fadeStart_) / (fadeSeconds * 1e6));
        for (const auto &[item, bound] : bound_)
            if (bound.entry->parent == fadingSection_ && bound.entry->row)
                bound.widget->set_opacity(fadeProgress_);
        if (fadeProgress_ < 1)
            return true;
        // Returning false removes the callback, so the id is forgotten here; otherwise
        // stopAnimation or the destructor would try to remove it a second time.
        fadeTick_ = 0;
        endFadeIn();
        return false;
    });
}

// VDAnimationViewDelegate's and VDAnimationScrollViewDelegate's job: an animation's end puts
// the rows back to rest (GTK animates opacity; nothing is left to hide).
void VDSidebarController::stopAnimation()
{
    if (fadeTick_) {
        list_.remove_tick_callback(fadeTick_);
        fadeTick_ = 0;
        // The removed tick can no longer reach its own end, so the end is run by hand.
        endFadeIn();
    }
    if (flight_)
        flight_->stop();
}

void VDSidebarController::endFadeIn()
{
    // Cleared before refreshRows, which would otherwise still treat these rows as fading.
    fadingSection_.reset();
    fadeProgress_ = 1;
    VDSidebarAnimating = false;
    list_.remove_css_class("sb-animating");
    refreshRows();
}

// No row index asks for the section's own row. The result is null while the list has no widget for
// the row, as when its section is folded or it is scrolled far out of view, so callers must check
// it.
VDSidebarRow *VDSidebarController::rowWidget(std::size_t parent, std::optional<std::size_t> row) const
{
    for (const auto &[item, bound] : bound_)
        if (bound.entry->parent == parent && bound.entry->row == row)
            return bound.widget;
    return nullptr;
}

// The alert does not end the call: the hook gets the change as well, with notImplemented still set
// in it.
void VDSidebarController::apply(const std::optional<VDMainViewSwitch> &change)
{
    if (!change)
        return;
    if (change->notImplemented)
        Extensions::showWithTitle(
            Platform::localizedString("Not Implemented"),
            Platform::localizedString("Sorry but this feature has not yet been implemented."),
            Extensions::VDAlertStyleCritical);
    if (hooks_.switchMainView)
        hooks_.switchMainView(*change);
}

// Fills the sidebar and opens its first section. The result tells whether My Games ended up
// chosen, read from the tree after activate rather than from the section asked for.
bool VDSidebarController::createItemList(bool online)
{
    std::size_t section = VDCategorySectionMyGames;
    if (online) {
        tree_->readStoredOverrides();
        const auto stored = Platform::UserDefaults::standardUserDefaults().integerForKey("DefaultCategory");
        // A stored number outside 0 to VDCategorySectionCount - 1 leaves My Games as the section.
        // Offline the setting is not read, so My Games is opened.
        if (stored >= 0 && static_cast<std::size_t>(stored) < VDCategorySectionCount)
            section = static_cast<std::size_t>(stored);
    }
    tree_->rebuildParentsAndChildren();
    buildModel();
    activate(section, std::nullopt);
    if (hooks_.checkOverrides) {
        auto changed = [weak = std::weak_ptr<bool>(alive_), this] {
            if (weak.lock())
                buildModel();
        };
        if (online)
            VDCheckForCategoryOverrides(tree_, changed);
        // An offline launch still checks hourly: the store may come back.
        if (!overrideTimer_)
            overrideTimer_ = VDStartCategoryOverrideTimer(tree_, 3600, changed);
    }
    return tree_->selectedParentIndex() == VDCategorySectionMyGames;
}

// Chooses a section when row is empty, or one row of a section. A section opens the child the tree
// remembers for it and unfolds with a fade; a row changes the section only if it lies in another
// one. A row index out of range, or a row that cannot be selected, changes neither selection nor
// view.
void VDSidebarController::activate(std::size_t parent, std::optional<std::size_t> row)
{
    // Another row chosen before the new category showed: its name stays closed.
    if (parent != VDCategorySectionMyGames || row != pendingRename_)
        pendingRename_.reset();
    if (!row) {
        // The chosen section shown as chosen shows its view already. One whose highlight a
        // page without a row of its own cleared (signing in or out, say) shows it again.
        const bool again = tree_->selectedParentIndex() == parent;
        if (again && highlight_.section)
            return;
        if (flight_)
            flight_->stop();
        if (parent == VDCategorySectionMyGames)
            badges_.myGamesShown();
        auto change = again ? tree_->reopenSelectedParent() : tree_->selectParent(parent);
        // The section counts as chosen even when the tree gives no view to switch to; a child does
        // so only when there is one. Both this and the badges are set before
        // expandSelectedSection, whose repaint reads them.
        highlight_ = chosenHighlight({true, change.has_value()});
        if (change && !change->notImplemented)
            childShown(*tree_->parents()[parent]->children[tree_->parents()[parent]->selectedChildIndex]);
        expandSelectedSection();
        // When the section was chosen before, its rows are not newly shown, so they do not fade.
        if (!again)
            fadeInSection(parent);
        apply(change);
        return;
    }
    const auto &parents = tree_->parents();
    if (parent >= parents.size() || *row >= parents[parent]->children.size() ||
        !VDCategoryTree::childSelectable(*parents[parent]->children[*row]))
        return;
    const auto child = parents[parent]->children[*row];
    auto change = tree_->selectChild(parent, *row);
    if (!change)
        return;
    // For a choice that is not implemented, the section, the highlight and the badges stay as they
    // are; apply still shows the alert.
    if (!change->notImplemented) {
        // Compared before the next line moves the selection, after which the two would be equal.
        const bool moved = tree_->selectedParentIndex() != parent;
        tree_->setSelectedParentIndex(parent);
        highlight_ = chosenHighlight({});
        if (moved)
            expandSelectedSection();
        childShown(*child);
    }
    // Needed even after expandSelectedSection, because childShown may have zeroed a badge since
    // then.
    refreshRows();
    apply(change);
}

VDSidebarHighlight VDSidebarController::chosenHighlight(VDSidebarHighlight highlight) const
{
    // Offline, a choice that needs the network is not shown as chosen until its page comes.
    return online() ? highlight : VDSidebarHighlightOffline(*tree_, highlight);
}

// Tells the categories apart by address, not by name, so another category with the same name
// zeroes nothing. A null category in the tree matches no child.
void VDSidebarController::childShown(const VDCategory &child)
{
    if (&child == tree_->catChildPurchases.get())
        badges_.purchasesShown();
    if (&child == tree_->catChildDemos.get())
        badges_.demosShown();
    updateDockIconBadge();
}

// Without a dockDownloadProgress hook, progress counts as shown. Unlike the rows' badges, the
// label is not held at 99: 70 games and 50 demos give "120".
void VDSidebarController::updateDockIconBadge()
{
    if (hooks_.showDockBadge)
        hooks_.showDockBadge(
            badges_.dockLabel(hooks_.dockDownloadProgress ? hooks_.dockDownloadProgress() : true));
}

// Makes the sidebar follow the page the main view shows, without asking for another switch. Flags
// of highlight_ go off where the page has no section or no row of its own; activate relies on that
// to let the user click the chosen section again.
void VDSidebarController::updateWithURL(const std::string &url, const std::optional<std::string> &coordinates)
{
    // Read before followPage, which may move the selection; the comparison below then tells
    // whether sections must be folded and unfolded or a repaint is enough.
    const auto before = tree_->selectedParentIndex();
    const auto found = tree_->followPage(url, coordinates);
    // The page the chosen row asked for (offline, it comes once the store answers): shown as
    // chosen now.
    if (found.openedBySelection && !(highlight_.section && highlight_.child)) {
        highlight_ = {};
        refreshRows();
    }
    // Stands after the step above, so a page the chosen row was waiting for gets its highlight
    // even when nothing else changed.
    if (found.unchanged)
        return;
    highlight_.section = found.parent.has_value();
    highlight_.child = found.child.has_value();
    if (before != tree_->selectedParentIndex())
        expandSelectedSection();
    else
        refreshRows();
}

void VDSidebarController::highlightMyGames()
{
    const bool changed = tree_->selectedParentIndex() != VDCategorySectionMyGames;
    tree_->setSelectedParentIndex(VDCategorySectionMyGames);
    // Only the section is marked. With no child marked, removableCustomRow finds nothing and the
    // remove button goes grey.
    highlight_ = {true, false};
    if (changed)
        expandSelectedSection();
    else
        refreshRows();
}

void VDSidebarController::onShowDownloads()
{
    if (hooks_.switchMainView)
        hooks_.switchMainView(VDMainViewSwitch{3, {}, std::nullopt, std::nullopt, std::nullopt, false});
    highlightMyGames();
}

void VDSidebarController::onShowPreferences()
{
    switchSidebarSelectionsUsingChild(tree_->catChildPreferences);
}

void VDSidebarController::onShowOVLHelp()
{
    switchSidebarSelectionsUsingChild(tree_->catChildStoreHelp);
}

void VDSidebarController::onShowOVLForum()
{
    switchSidebarSelectionsUsingChild(tree_->catChildForum);
}

void VDSidebarController::onShowOVLSupport()
{
    switchSidebarSelectionsUsingChild(tree_->catChildSupport);
}

// Opens a row by its category, for commands that come from outside the list. The row is first
// stored as its section's choice. If the section is chosen already, activating the section could
// return at once, so the row is activated; otherwise activating the section opens the stored row
// and unfolds its neighbours. A category without a living parent is ignored.
void VDSidebarController::switchSidebarSelectionsUsingChild(const std::shared_ptr<VDCategory> &child)
{
    if (!child)
        return;
    auto parent = child->parentCategory.lock();
    if (!parent)
        return;
    // An index of 3 stays 3, while 0 or a negative one becomes 1.
    parent->selectedChildIndex = child->myIndex > 0 ? static_cast<std::uint64_t>(child->myIndex) : 1;
    const auto index = static_cast<std::size_t>(parent->myIndex);
    if (tree_->selectedParentIndex() == index)
        activate(index, parent->selectedChildIndex);
    else
        activate(index, std::nullopt);
}

// Runs with each refreshRows, so the buttons follow the selection, the highlight and the tree
// without calls of their own. The remove button uses the same test as onRemoveCustom.
void VDSidebarController::updateCustomControls()
{
    const bool myGames = tree_->selectedParentIndex() == VDCategorySectionMyGames;
    customButtons_.set_visible(myGames);
    if (!myGames)
        return;
    const auto *custom = tree_->customCategories();
    addButton_.set_sensitive(tree_->canAddCustomCategory() && custom);
    removeButton_.set_sensitive(removableCustomRow().has_value());
}

void VDSidebarController::onAddCustom()
{
    if (!tree_->addCustomCategory())
        return;
    // The model is rebuilt before activate, so that the list has an item for the new row when its
    // section is shown.
    buildModel();
    // The new category is the chosen one: show its (empty) list of games, and let the user
    // name it at once.
    const std::size_t row = tree_->parents()[VDCategorySectionMyGames]->selectedChildIndex;
    activate(VDCategorySectionMyGames, row);
    // Comes after activate, which clears a waiting rename that is not for the row it is given.
    renameWhenShown(row);
}

void VDSidebarController::onDebugRebuildSidebar()
{
    if (tree_->rebuildParentsAndChildren())
        buildModel();
}

// A new row often has no widget yet. The first try is made at once; if it comes too early,
// pendingRename_ stays set and the row's bind or its map signal tries again.
void VDSidebarController::renameWhenShown(std::size_t row)
{
    pendingRename_ = row;
    beginPendingRename();
}

// True when the row can be used right away. A row that is bound but not mapped has again connected
// to its map signal through waiting; callers disconnect waiting at the start of each try, so no
// more than one such connection is left.
bool VDSidebarController::rowOnScreen(VDSidebarRow *row, sigc::connection &waiting, const std::function<void()> &again)
{
    // Not bound yet: the list's bind of a row asks again.
    if (!row)
        return false;
    if (!row->get_mapped()) {
        waiting = row->signal_map().connect(again);
        return false;
    }
    return true;
}

void VDSidebarController::beginPendingRename()
{
    pendingRenameMap_.disconnect();
    if (!pendingRename_)
        return;
    auto *widget = rowWidget(VDCategorySectionMyGames, *pendingRename_);
    if (!rowOnScreen(widget, pendingRenameMap_, [this] { beginPendingRename(); }))
        return;
    // Cleared before the edit begins, and also when the row is not editable, so a later bind of
    // the same row does not open the name again.
    pendingRename_.reset();
    if (widget->isEditable())
        widget->beginRename();
}

// The row the remove button would act on: it must be the chosen row of My Games, be marked as
// chosen, and be one the tree allows to go. The mark is required so that a row not shown as chosen
// is not removed.
std::optional<std::size_t> VDSidebarController::removableCustomRow() const
{
    if (tree_->selectedParentIndex() != VDCategorySectionMyGames || !highlight_.child)
        return std::nullopt;
    const std::size_t row = tree_->parents()[VDCategorySectionMyGames]->selectedChildIndex;
    return tree_->canRemoveCustomCategory(row) ? std::optional(row) : std::nullopt;
}

void VDSidebarController::onRemoveCustom()
{
    const auto row = removableCustomRow();
    if (!row)
        return;
    const auto name = tree_->parents()[VDCategorySectionMyGames]->children[*row]->name.value_or("");
    // The user's own grouping goes for good: ask first (the answer may be remembered).
    Extensions::showWithTitle(
        VDFormatString(VDAlertAreYouSureYouWantToRemoveThe, {name}),
        VDAlertGamesAssignedToThisCategoryWillNotBe, Platform::localizedString("OK", "VDAlerts"),
        Platform::localizedString("Cancel", "VDAlerts"), "RemindRemoveCategory", nullptr,
        Extensions::VDAlertStyleWarning, [this, weak = std::weak_ptr<bool>(alive_)](std::int64_t answer) {
            auto alive = weak.lock();
            if (!alive || !*alive || answer != 1000)
                return;
            // The selection may have moved while the question was open.
            const auto now = removableCustomRow();
            if (!now || !tree_->removeCustomCategory(*now))
                return;
            // Removal shifts the rows, so the items are made anew before the row that the tree now
            // holds as chosen is opened.
            buildModel();
            activate(VDCategorySectionMyGames,
                     tree_->parents()[VDCategorySectionMyGames]->selectedChildIndex);
        });
}

bool VDSidebarController::renameCustom(std::size_t row, const std::string &name)
{
    const auto &myGames = *tree_->parents()[VDCategorySectionMyGames];
    // Settled before the rename, which may move the category to another place in the name order;
    // row could then name a different one. For the same reason selectedChildIndex is read afresh
    // below instead of using row.
    const bool shown = tree_->selectedParentIndex() == VDCategorySectionMyGames &&
                       myGames.selectedChildIndex == row && highlight_.child;
    if (!tree_->renameCustomCategory(row, name))
        return false;
    buildModel();
    // The list shown names its category (its empty text): it takes the new name at once.
    if (shown)
        apply(tree_->selectChild(VDCategorySectionMyGames,
                                 tree_->parents()[VDCategorySectionMyGames]->selectedChildIndex));
    return true;
}

void VDSidebarController::observeNotifications()
{
    auto &centre = Platform::NotificationCenter::defaultCenter();
    auto weak = std::weak_ptr<bool>(alive_);
    // Ready games and network changes are told on the thread that noticed them.
    auto onMain = [this, weak](std::function<void()> step) {
        // The step runs on a later turn of the main queue, and only if the controller still lives
        // by then.
        return [this, weak, step](const Platform::Notification &) {
            Platform::MainQueue::async([weak, step] {
                if (auto alive = weak.lock(); alive && *alive)
                    step();
            });
        };
    };
    auto add = [&](const char *name, Platform::NotificationCenter::Handler handler) {
        observers_.emplace_back(centre, centre.addObserver(name, std::move(handler)));
    };
    add(VDGameStatus::GameReadyNotification, onMain([this] {
            badges_.gameReady();
            refreshRows();
            updateDockIconBadge();
        }));
    add(VDGameStatus::DemoReadyNotification, onMain([this] {
            badges_.demoReady();
            refreshRows();
            updateDockIconBadge();
        }));
    // Seen: the label goes, the counts stay.
    add("VDClearDockIconBadge", onMain([this] {
            if (hooks_.showDockBadge)
                hooks_.showDockBadge(std::nullopt);
        }));
    // Not wrapped in onMain, because the step needs the notification's contents. The name is
    // copied out here, since the notification is only lent for the length of this call and the
    // queued work runs after it.
    add("VDAnimateBoxshot", [this, weak](const Platform::Notification &note) {
        std::string name;
        if (auto found = note.userInfo.find("VDBoxshotName"); found != note.userInfo.end())
            name = found->second.stringValue();
        Platform::MainQueue::async([this, weak, name] {
            if (auto alive = weak.lock(); alive && *alive)
                animateBoxshot(name);
        });
    });
    // The label depends on the dockDownloadProgress hook, whose answer may rest on a setting, so
    // each change of the settings works it out again.
    add(Platform::UserDefaults::didChangeNotification, onMain([this] { updateDockIconBadge(); }));
    add(VDXMLRPCClientOfflineNotification, onMain([this] {
            badges_.setWishlistOnSale(std::nullopt);
            // What needs the network is no longer shown as chosen; the main view stays.
            highlight_ = VDSidebarHighlightOffline(*tree_, highlight_);
            refreshRows();
        }));
    // Rows look different online, so they are repainted. A highlight taken away offline is not put
    // back here; updateWithURL or the next choice does that.
    add(VDXMLRPCClientOnlineNotification, onMain([this] { refreshRows(); }));
    add(VDUserLogoutNotification, onMain([this] {
            badges_.setWishlistOnSale(std::nullopt);
            refreshRows();
        }));
    add(VDWishlistOnSaleNotification, [this, weak](const Platform::Notification &note) {
        std::optional<std::string> count;
        // The count is stored under the notification's own name. Without it the value stays empty,
        // which clears the badge.
        if (auto found = note.userInfo.find(VDWishlistOnSaleNotification); found != note.userInfo.end())
            count = found->second.stringValue();
        Platform::MainQueue::async([this, weak, count] {
            if (auto alive = weak.lock(); alive && *alive) {
                badges_.setWishlistOnSale(count);
                refreshRows();
            }
        });
    });
}

// Lets games be dragged onto sidebar rows. Motion and drop both ask VDSidebarDropTag about the row
// under the pointer, so the row that lights up is one that would give the games a tag.
void VDSidebarController::acceptGameDrops()
{
    // Only this process knows the type, so only our own rows can be dropped here.
    gameDrop_ =
        Gtk::DropTarget::create(VDGamePasteboardType(), Gdk::DragAction::COPY | Gdk::DragAction::MOVE);
    auto over = [this](double x, double y) {
        const VDSidebarItem *entry = nullptr;
        auto *row = rowAt(x, y, &entry);
        const bool takes = row && entry && VDSidebarDropTag(*tree_, entry->parent, entry->row);
        markDropTarget(takes ? row : nullptr);
        // No action at all tells GTK that a drop is refused at this spot.
        return takes ? Gdk::DragAction::COPY : static_cast<Gdk::DragAction>(0);
    };
    gameDrop_->signal_enter().connect(
        [this, over](double x, double y) {
            gameDraggedOver_ = true;
            return over(x, y);
        },
        false);
    gameDrop_->signal_motion().connect(over, false);
    gameDrop_->signal_leave().connect([this] {
        gameDraggedOver_ = false;
        markDropTarget(nullptr);
    });
    gameDrop_->signal_drop().connect(
        [this](const Glib::ValueBase &value, double x, double y) {
            const bool taken = gameDropped(value.gobj(), x, y);
            // The drag is over whether or not the games were taken, so the flag and the mark go in
            // both cases.
            gameDraggedOver_ = false;
            markDropTarget(nullptr);
            return taken;
        },
        false);
    list_.add_controller(gameDrop_);
}

// Finds the bound row under a point of the list. entry is written only on success, so callers
// start it at null; it points into an object held by bound_ and is to be used at once, not kept
// past a rebuild.
VDSidebarRow *VDSidebarController::rowAt(double x, double y, const VDSidebarItem **entry) const
{
    for (auto *widget = const_cast<Gtk::ListView &>(list_).pick(x, y); widget && widget != &list_;
         widget = widget->get_parent())
        if (auto *row = dynamic_cast<VDSidebarRow *>(widget)) {
            for (const auto &[item, bound] : bound_)
                if (bound.widget == row) {
                    *entry = bound.entry.get();
                    return row;
                }
            return nullptr;
        }
    return nullptr;
}

void VDSidebarController::markDropTarget(VDSidebarRow *row)
{
    // Motion reports come for each small move, mostly over the same row; only a change of row
    // touches the style classes, and at most one row carries the mark.
    if (row == dropTargetRow_)
        return;
    if (dropTargetRow_)
        dropTargetRow_->remove_css_class("sb-drop-target");
    dropTargetRow_ = row;
    if (row)
        row->add_css_class("sb-drop-target");
}

bool VDSidebarController::gameDropped(const GValue *value, double x, double y)
{
    const VDSidebarItem *entry = nullptr;
    const auto *row = rowAt(x, y, &entry);
    const auto tag = row && entry ? VDSidebarDropTag(*tree_, entry->parent, entry->row) : std::nullopt;
    // Without the hook the count is 0, so no row number can be valid and the drop is refused
    // below.
    const std::size_t count = hooks_.arrangedGameCount ? hooks_.arrangedGameCount() : 0;
    // Digits only, naming rows the game list arranges: anything else is refused. Every
    // dragged game takes the tag.
    const auto games = VDGamePasteboardRows(value, count);
    // Everything is checked before any game is tagged. False tells GTK that the drop was not
    // taken.
    if (!tag || games.empty() || !hooks_.tagArrangedGames) {
        VDLog(VDLogLevelError, "VDCategorySource drag and drop failed");
        return false;
    }
    hooks_.tagArrangedGames(*tag, games);
    return true;
}
