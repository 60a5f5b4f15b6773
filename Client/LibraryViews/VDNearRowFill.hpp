#pragma once
// GTK 4.8's list view binds some two hundred rows around the dozen it shows, and binds them
// all again at every scroll step that passes them and after every sort. A cell bound far from
// the view keeps its record here, hidden, and fills itself in only once its row comes near: by
// the scroll position at the bind (rows are about as tall as one another), by the rows' places
// after each layout of the table (which corrects a row the estimate missed before the frame is
// drawn), and for every near row once the view is still, a slice at a time after the frame
// that shows those in sight (a sort, a record added); rows far from the view stay hidden. A
// cell filled is bound to the record its item stands for then: a sort gives the rows' items
// other records without the toolkit binding them again.
// Main thread only.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

class VDGame;
class VDGameCell;

class VDNearRowFill {
  public:
    // Rows this far beyond either edge of the view are filled as if shown while it scrolls;
    // after a sort or a step longer than that, only those this near.
    static constexpr double marginRows = 20;
    static constexpr double sortMarginRows = 1;

    using GameOf = std::function<std::shared_ptr<VDGame>(GtkListItem *)>;
    // table: the column view whose rows are filled; adjustment: its vertical scroll;
    // rowCount: the rows the table holds now; gameOf: the record an item stands for now.
    VDNearRowFill(GtkWidget *table, GtkAdjustment *adjustment, std::function<guint()> rowCount, GameOf gameOf);
    ~VDNearRowFill();
    VDNearRowFill(const VDNearRowFill &) = delete;
    VDNearRowFill &operator=(const VDNearRowFill &) = delete;

    // Whether the cell of the item bound at `position` is to be filled now.
    bool fillsAtBind(guint position) const;
    // The table bound a cell to the item at `position`; `shownOrHidden`: the bind showed or
    // hid the cell; `filled`: false when it waits to be filled once its row comes near.
    void noteBound(GtkListItem *item, guint position, VDGameCell *cell, bool shownOrHidden, bool filled);
    // The cell was unbound: nothing left to do for it.
    void noteUnbound(VDGameCell *cell);
    // The items of the rows bound now stand for other records (the list was sorted, its rows
    // staying where they are): the cells of rows in sight are bound to them at once, the
    // others, hidden, once they come near (or the view is still, for those near it).
    void rebindBoundCells();
    // Fills the waiting cells whose rows are near by the scroll position.
    void fillNear();
    // The scroll step the table answered is over: the next is measured from here.
    void noteStepEnded();
    // The frame clock's update phase ended: the layout that follows lays out what it changed.
    void noteUpdateEnded();
    // After each layout of the window: fills the waiting cells whose rows it placed in or near
    // the view, and has the table laid out again where cells were shown or hidden while the
    // window was laid out.
    void answerLayout();
    // Lets go of the table and its scroll (the table is going); waiting cells stay unfilled.
    void detach();

  private:
    // The first and last rows near the view (fractions of rows, margin included).
    std::pair<double, double> nearRows(double margin = marginRows) const;
    // The margin for the step the table is answering: a step past the margin fills the rows
    // in sight only.
    double scrollMargin() const;
    // Hides the filled cells of rows far from the view, to be filled again once near.
    void hideFarBehind();
    void fill(const std::vector<std::pair<GtkListItem *, VDGameCell *>> &cells);
    void fillOnceStill();
    void fillSliceWhenStill();
    void fillPlaced();
    void followFrameClock();

    // A bound cell. All of them are kept in one array, which a scroll step reads front to
    // back: a table keeps some two hundred rows of cells bound, and looking each up in a map
    // at every bind and unbind cost more than the step's whole reading.
    struct Bound {
        VDGameCell *cell = nullptr;
        GtkListItem *item = nullptr;
        // Its row's place in the model when it was bound (read again once the count of rows
        // changed: rows added or taken away move the rest).
        guint position = 0;
        bool waiting = false; // bound without its record shown yet
        // The row widget holding it and the list the rows are placed in, found once needed.
        GtkWidget *row = nullptr;
        GtkWidget *list = nullptr;
    };
    void defer(Bound &bound);
    // Positions read again where rows were added or taken away since the last reading.
    void reindexPositions();
    // The waiting cells (with their items) whose stored rows lie within [first, last].
    std::vector<std::pair<GtkListItem *, VDGameCell *>> waitingBetween(double first, double last) const;

    GtkWidget *table_;
    GtkAdjustment *adjustment_;
    std::function<guint()> rowCount_;
    GameOf gameOf_;
    std::vector<Bound> bound_;
    std::size_t waitingCount_ = 0;
    guint indexedRows_ = 0;
    double lastValue_ = 0; // the scroll position before the step being answered
    bool longStepUnlaid_ = false; // the last step was long and the window not laid out since

    // The rows a bind fills, worked out once for every bind of one scroll step.
    struct BindRange {
        double value = -1, upper = -1, page = -1, lastValue = -1;
        guint rows = 0;
        bool longStepUnlaid = false;
        std::pair<double, double> near;
    };
    mutable BindRange bindRange_;

    // A cell was shown or hidden since the window's last layout or the end of the frame's
    // updates (what changed before the layout is laid out by it). Where that happens while the
    // table lays its rows out (it binds them then), GTK 4.8 leaves the table's header waiting to
    // be placed with nothing above it asking: the header is left out of every frame until
    // something else lays the table out.
    bool shownOrHiddenSinceLayout_ = false;

    bool stillFillQueued_ = false;
    gulong valueHandler_ = 0;
    gulong changedHandler_ = 0;
    gulong realizeHandler_ = 0;
    gulong unrealizeHandler_ = 0;
    GdkFrameClock *clock_ = nullptr;
    gulong layoutHandler_ = 0;
    gulong updateHandler_ = 0;
    gulong paintHandler_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
