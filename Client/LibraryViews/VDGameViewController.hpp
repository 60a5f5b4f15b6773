#pragma once
// My Games: the table of the games the game list arranges (or, by a debug switch, a grid of
// them), the gear pop-up above it, a status button and Action pop-up per row, help buttons
// and the overlay that explains an empty list. One per process; the main window hosts
// rootWidget() in its view stack for My Games, the downloads list and the search results.
//
// The list decides what is shown and in which order: a header click only hands the list a
// sort descriptor, and the table shows the list's arranged objects as they come. Selection
// is kept in step both ways. Colours follow the appearance and the window's activity.
// Main thread only.

#include "Client/Games/VDGameListModel.hpp"
#include "Client/LibraryViews/ActionMenuPolicy.hpp"
#include "Client/LibraryViews/MyGamesColors.hpp"
#include "Client/LibraryViews/VDColumnCellFill.hpp"
#include "Client/LibraryViews/VDColumnSortProbe.hpp"
#include "Client/LibraryViews/VDFirstShowRows.hpp"
#include "Client/LibraryViews/VDGameViewEnvironment.hpp"
#include "Client/LibraryViews/VDGearMenuButton.hpp"
#include "Client/LibraryViews/VDOverlayView.hpp"
#include "Client/LibraryViews/VDRetiringRows.hpp"
#include "Client/LibraryViews/VDSortAheadPictures.hpp"
#include "Platform/UI/FrameMemoryWarmer.hpp"
#include "Platform/UI/StepsAfterFrames.hpp"

#include <gtkmm/box.h>
#include <gtkmm/columnview.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/gridview.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/singleselection.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stack.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

class VDGameCollectionViewItem;
class VDMyGamesDragAndDrop;
class VDNearRowFill;
struct VDSortDescriptor;

class VDGameViewController {
  public:
    explicit VDGameViewController(VDGameViewEnvironment environment);
    ~VDGameViewController();
    VDGameViewController(const VDGameViewController &) = delete;
    VDGameViewController &operator=(const VDGameViewController &) = delete;

    // The view the main window shows for views 1, 3 and 4.
    Gtk::Widget &rootWidget() { return root_; }

    // "MyGamesRowHeight" changed: applies at once to every row.
    void setRowHeight(double stored);
    int rowHeight() const { return rowHeight_; }
    // Recolours for the appearance and an active or inactive window.
    void updateColors(bool active);
    void showOrHideOverlays();
    // Swaps table and grid (the Debug menu's command).
    void debugToggleMyGamesCollection();
    bool isShowingGrid() const;
    // While held (at a start, until the first store page is drawn), the table is not made
    // off screen; showing My Games makes it at once.
    void holdTable();
    void releaseTable();
    bool holdsTable() const { return tableHeld_; }
    // The list's selection, its sort and its arranged games shown again, as after a change
    // made elsewhere.
    void syncSelectionFromList();
    void syncSortIndicator();

    void performDefaultActionWithGame(const std::shared_ptr<VDGame> &game);
    // The table's activation (double click, Enter): plays the selected game.
    void onPerformDoubleClick(unsigned position);
    void onShowHelpForButton(Gtk::Widget &button, const std::shared_ptr<VDGame> &game);
    void onShowHelpForSizeButton(Gtk::Widget &button);
    // The rows' small size buttons stay away while a size column is narrower than this.
    static constexpr int sizeMiniButtonMinimumWidth = 70;
    bool sizeMiniButtonHidden() const { return sizeMiniButtonHidden_; }

    // What the cells and menus read.
    ActionMenuMoment actionMenuMoment() const;
    const MyGamesColors &colors() const { return colors_; }
    int tableReloads() const { return tableReloads_; }

    Gtk::ColumnView &tableView() { return table_; }
    // The column and direction the headers' sort arrow shows; nullopt when none.
    std::optional<VDColumnSort> shownSortColumn() { return sortProbe_.primarySort(table_.get_sorter()); }
    Gtk::GridView &collectionView() { return grid_; }
    VDGearMenuButton &gearPopup() { return gear_; }
    VDOverlayView &overlayView() { return overlay_; }
    VDMyGamesDragAndDrop *dragAndDrop() const { return dragAndDrop_.get(); }
    Glib::RefPtr<Gtk::SingleSelection> selection() const { return selection_; }
    std::vector<std::string> columnOrder();
    Glib::RefPtr<Gtk::ColumnViewColumn> column(const std::string &identifier) const;
    // Live grid tiles (for recolouring).
    const std::set<VDGameCollectionViewItem *> &tiles() const { return tiles_; }

    // The sort descriptor a column hands the list; nullopt for the box-art column.
    static std::optional<VDSortDescriptor> sortDescriptorForColumn(const std::string &identifier,
                                                                   bool ascending);

  private:
    void buildTable();
    // Gives the table its model and every column its cells (once).
    void attachTableModel();
    // On show: the rows wait behind a spinner while the library's launch load reads its records.
    void showRowsOnceRecordsRead();
    void libraryRecordsRead(std::shared_ptr<void> loadHold);
    // The launch load's work after its records goes on: the rows are drawn, or are not coming.
    void letLoadGoOn();
    static constexpr double longestLoadHold = 5; // seconds
    // The table's model, the first time with only the rows a screen shows.
    void giveTableItsModel();
    void prepareTableWhenIdle();
    void buildGrid();
    void addColumn(const std::string &identifier, const std::string &title, int width, bool expand,
                   const std::function<Gtk::Widget *()> &makeCell);
    void arrangedObjectsChanged();
    // The table's rows follow the list's length (VDFirstShowRows::followLength).
    void followListLength();
    void selectionChanged();
    void sortChanged();
    void columnsChanged();
    void updateSizeMiniButtonHidden();
    void selectRowAt(double x, double y);
    void makeDragAndDrop();
    void applyStyle();
    bool windowIsActive() const;
    void followWindow();
    void closeHelp();
    // Tells waiting background work that the view is moving.
    void noteMotionOf(const Glib::RefPtr<Gtk::Adjustment> &adjustment);

    VDGameViewEnvironment environment_;
    VDGameArrayController &list_;
    VDGameListModel model_;
    VDFirstShowRows shownRows_;
    Glib::RefPtr<Gtk::SingleSelection> selection_;
    VDColumnSortProbe sortProbe_;
    std::map<std::string, Glib::RefPtr<Gtk::ColumnViewColumn>> columns_;
    VDColumnCellFill cellFill_;
    bool tableHeld_ = false;
    bool tablePreparing_ = false;
    std::vector<std::string> columnOrder_;
    std::set<VDGameCollectionViewItem *> tiles_;

    Gtk::Box root_;
    Gtk::Box topBar_;
    VDGearMenuButton gear_;
    Gtk::Overlay content_;
    Gtk::Stack stack_;
    Gtk::ScrolledWindow tableScroll_;
    Gtk::ScrolledWindow gridScroll_;
    // VDMyGamesTableView's job, its columns VDVariableCellColumn's (a factory per column).
    Gtk::ColumnView table_;
    // Fills the cells of rows bound far from a moving view once they come near.
    std::shared_ptr<VDNearRowFill> nearFill_;
    // The rows kept out of sight past a shortened list's end while they go.
    VDRetiringRows retiringRows_{table_, model_, [this] { followListLength(); }};
    // The art of the rows each header click would show, made while the table rests.
    VDSortAheadPictures::Sources sortAheadSources();
    VDSortAheadPictures sortAheadPictures_;
    Gtk::GridView grid_;
    VDOverlayView overlay_;
    Gtk::Spinner loadingSpinner_;
    // The launch load's work after its records waits for the frame that shows the rows.
    std::shared_ptr<void> loadHold_;
    Platform::StepsAfterFrames afterRowsDrawn_;
    // A sort of a large library allocates, then the table redraws whole: its frame's picture
    // finds pages ready once the view has been shown.
    Platform::FrameMemoryWarmer frameMemory_{root_};
    bool awaitingLibrary_ = false;
    Glib::RefPtr<Gtk::CssProvider> style_;
    std::unique_ptr<VDMyGamesDragAndDrop> dragAndDrop_;

    MyGamesColors colors_;
    int rowHeight_ = 85;
    bool active_ = true;
    std::optional<bool> darkModeEnabled_;
    int tableReloads_ = 0;
    bool syncingSelection_ = false;
    bool syncingSort_ = false;
    // The sort the column headers show (key, ascending); resynced when the list's sort differs.
    std::optional<std::pair<std::string, bool>> shownSort_;
    // The list's arrangement when last seen: a help popover points at a row only while it stays.
    std::uint64_t arrangementUnderHelp_ = 0;
    bool fixingColumns_ = false;
    bool sizeMiniButtonHidden_ = false;
    sigc::signal<void(bool)> sizeMiniButtonHiddenChanged_;
    VDArrayController::ObserverToken arrangedToken_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<sigc::connection> connections_;
};
