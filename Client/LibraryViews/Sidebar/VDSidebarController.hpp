#pragma once
// The main window's sidebar: the category tree as one list of six sections, of which only the
// selected one shows its rows. Choosing a row switches the main view through the hook; store
// pages that load elsewhere move the selection; counts of ready games and the wishlist's sale
// show as badges; My Games carries + and − for custom categories. The foot of the sidebar
// (sidebarBase) is left for the progress panel. One instance; main thread only.

#include "Client/Foundation/GCDUtils.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/LibraryViews/Sidebar/VDBoxshotFlight.hpp"
#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarBadges.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarItem.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRowLook.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <functional>
#include <giomm/liststore.h>
#include <gtkmm/actionbar.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/droptarget.h>
#include <gtkmm/listitem.h>
#include <gtkmm/listview.h>
#include <gtkmm/noselection.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treelistmodel.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class VDSidebarRow;

// Yes while a section's rows fade in; rows take no hover look meanwhile. Main thread.
extern bool VDSidebarAnimating;

class VDSidebarController {
  public:
    struct Hooks {
        // Shows the main view a chosen category asks for.
        std::function<void(const VDMainViewSwitch &change)> switchMainView;
        // Whether the network is usable now; default: VDNetworkOnline.
        std::function<bool()> isOnline;
        // Starts asking the store for overrides; default: the store's XML-RPC request.
        bool checkOverrides = true;
        // The games the game list arranges now, and tagging some of them (games dropped on a
        // custom category).
        std::function<std::size_t()> arrangedGameCount;
        std::function<void(const std::string &tag, const std::set<std::size_t> &rows)> tagArrangedGames;
        // The Dock tile's label (none removes it) and whether the Dock shows download progress.
        std::function<void(const std::optional<std::string> &label)> showDockBadge;
        std::function<bool()> dockDownloadProgress;
        // Whether sections fade their rows in ("SidebarAnimations").
        std::function<bool()> sidebarAnimations;
    };

    VDSidebarController(std::shared_ptr<VDCategoryTree> tree, Hooks hooks);
    ~VDSidebarController();
    VDSidebarController(const VDSidebarController &) = delete;
    VDSidebarController &operator=(const VDSidebarController &) = delete;

    // The one sidebar; nullptr before one was made.
    static VDSidebarController *categorySource();
    // Asks the sidebar to fly the box art of the name (empty: the placeholder) from the pointer
    // into My Games ("VDAnimateBoxshot"); any thread.
    static void animateBoxshotWithName(const std::string &name);
    // Box-art flights go over this window's content.
    void flyBoxshotsOver(Gtk::Window &window);
    const VDBoxshotFlight *boxshotFlight() const { return flight_.get(); }
    // Ends a running fade-in and box-art flight at once (the window is being resized).
    void stopAnimation();

    Gtk::Widget &rootWidget() { return root_; }
    // The foot of the sidebar, below the list: the progress panel's place.
    Gtk::Box &sidebarBase() { return sidebarBase_; }

    // Builds the sidebar at the launch result; true when My Games is the section shown.
    bool createItemList(bool online);
    // The hourly check of the store's category overrides is scheduled.
    bool overridesTimerRunning() const { return overrideTimer_ != nullptr; }
    // A store page is about to load (coordinates: the request's sidebar position, if any).
    void updateWithURL(const std::string &url, const std::optional<std::string> &coordinates);
    // My Games becomes the section, with no row chosen.
    void highlightMyGames();
    void onShowDownloads();
    void onShowPreferences();
    void onShowOVLHelp();
    void onShowOVLForum();
    void onShowOVLSupport();

    // What a click on a row does (sections: row none).
    void activate(std::size_t parent, std::optional<std::size_t> row);
    void onAddCustom();
    // The debug menu's rebuild of the whole tree, each section keeping its chosen row.
    void onDebugRebuildSidebar();
    // Asks first; removes the chosen custom category on OK.
    void onRemoveCustom();
    bool renameCustom(std::size_t row, const std::string &name);

    const VDCategoryTree &tree() const { return *tree_; }
    const VDSidebarBadges &badges() const { return badges_; }
    // The row widget showing that entry, when it is on screen.
    VDSidebarRow *rowWidget(std::size_t parent, std::optional<std::size_t> row) const;
    // Opens a custom category's name for editing as soon as the list shows its row.
    void renameWhenShown(std::size_t row);
    // Gives the keyboard to the chosen section's chosen row (else to the section's own row);
    // false when the list does not show it.
    bool focusChosenRow();
    // The row that has the keyboard; none when the keyboard is elsewhere.
    std::optional<VDSidebarRowPlace> keyboardRow();
    // Gives the keyboard back to a row it was on (moved there with the arrow keys, say) once
    // the list shows it, unless the person has put it outside the list meanwhile; to the
    // chosen row when the list has no such row now.
    void returnKeyboardTo(const VDSidebarRowPlace &place);
    Gtk::Button &addCustomButton() { return addButton_; }
    Gtk::Button &removeCustomButton() { return removeButton_; }
    Gtk::ActionBar &customCategoryButtonsView() { return customButtons_; }

  private:
    struct Bound {
        VDSidebarRow *widget;
        Glib::RefPtr<Gtk::ListItem> item;
        Glib::RefPtr<VDSidebarItem> entry;
    };

    void style();
    void buildModel();
    Glib::RefPtr<Gio::ListModel> childrenOf(const Glib::RefPtr<Glib::ObjectBase> &item);
    void expandSelectedSection();
    void refreshRows();
    void refreshRow(const Bound &bound);
    void updateCustomControls();
    // The chosen My Games row when it is a custom category the user may remove.
    std::optional<std::size_t> removableCustomRow() const;
    void apply(const std::optional<VDMainViewSwitch> &change);
    // Showing Purchases or Demos zeroes its count.
    void childShown(const VDCategory &child);
    // What of a choice just made is shown as chosen.
    VDSidebarHighlight chosenHighlight(VDSidebarHighlight highlight) const;
    void switchSidebarSelectionsUsingChild(const std::shared_ptr<VDCategory> &child);
    void observeNotifications();
    bool online() const;
    void updateDockIconBadge();
    void animateBoxshot(const std::string &name);
    // The rows of the newly chosen section fade in over a quarter second.
    void fadeInSection(std::size_t parent);
    void endFadeIn();
    // Custom categories take games dragged from My Games.
    void acceptGameDrops();
    VDSidebarRow *rowAt(double x, double y, const VDSidebarItem **entry) const;
    void markDropTarget(VDSidebarRow *row);
    void beginPendingRename();
    // Whether the row is bound and on screen; a bound row not yet on screen runs `again` once
    // it is (through `waiting`).
    static bool rowOnScreen(VDSidebarRow *row, sigc::connection &waiting, const std::function<void()> &again);
    bool gameDropped(const GValue *value, double x, double y);
    // The chosen section's chosen row, else the section's own row, when the list shows it.
    VDSidebarRow *chosenRowWidget() const;
    // The keyboard is on the list; or, OnListOrNowhere, nowhere in the list's window (its row
    // went away under it).
    bool keyboardWithinList();
    bool keyboardOnListOrNowhere();
    // The rows change under the keyboard (a section folds, the rows are built again): GTK
    // would leave it on whatever row comes to that place. It goes to the chosen row once the
    // list shows it, unless the person has put it elsewhere meanwhile.
    void keepKeyboardOnChosenRow();
    // The keyboard goes to that row (none: the chosen row) once the list shows it.
    void focusWhenShown(std::optional<VDSidebarRowPlace> place);
    void focusPendingRow();
    bool focusRow(VDSidebarRow *row);

    std::shared_ptr<VDCategoryTree> tree_;
    Hooks hooks_;
    VDSidebarBadges badges_;
    VDSidebarHighlight highlight_;
    VDTimer overrideTimer_;

    Gtk::Box root_{Gtk::Orientation::VERTICAL};
    Gtk::ScrolledWindow scroller_;
    // One list for the parents and the shown children: VDSBTableView's job.
    Gtk::ListView list_;
    Gtk::ActionBar customButtons_;
    Gtk::Button addButton_;
    Gtk::Button removeButton_;
    Gtk::Box sidebarBase_{Gtk::Orientation::VERTICAL};

    Glib::RefPtr<Gio::ListStore<VDSidebarItem>> sections_;
    std::vector<Glib::RefPtr<Gio::ListStore<VDSidebarItem>>> rows_;
    Glib::RefPtr<Gtk::TreeListModel> treeModel_;
    Glib::RefPtr<Gtk::NoSelection> selection_;
    std::map<Gtk::ListItem *, Bound> bound_;
    std::vector<Platform::ScopedObserver> observers_;
    std::vector<sigc::connection> factoryConnections_;
    Glib::RefPtr<Gtk::DropTarget> gameDrop_;
    VDSidebarRow *dropTargetRow_ = nullptr;
    // A game from My Games is over the list: a row chosen meanwhile keeps its badge.
    bool gameDraggedOver_ = false;
    std::optional<std::size_t> fadingSection_;
    double fadeProgress_ = 1;
    std::int64_t fadeStart_ = -1;
    guint fadeTick_ = 0;
    // The My Games row whose name opens once it is on screen.
    std::optional<std::size_t> pendingRename_;
    sigc::connection pendingRenameMap_;
    // The chosen row (or the row named) takes the keyboard once it is on screen.
    bool pendingFocus_ = false;
    std::optional<VDSidebarRowPlace> pendingFocusPlace_;
    sigc::connection pendingFocusMap_;
    std::unique_ptr<VDBoxshotFlight> flight_;
    VDGame::ImageReceipt boxshotReceipt_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
