#include "Client/LibraryViews/VDNearRowFill.hpp"

#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <cmath>
#include <memory>
#include <limits>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace {

void nearRowFillOnScroll(GtkAdjustment *, gpointer fill)
{
    static_cast<VDNearRowFill *>(fill)->fillNear();
}

void nearRowFillOnStep(GtkAdjustment *, gpointer fill)
{
    static_cast<VDNearRowFill *>(fill)->fillNear();
    static_cast<VDNearRowFill *>(fill)->noteStepEnded();
}

void nearRowFillAfterLayout(GdkFrameClock *, gpointer fill)
{
    static_cast<VDNearRowFill *>(fill)->answerLayout();
}

void nearRowFillAfterUpdate(GdkFrameClock *, gpointer fill)
{
    static_cast<VDNearRowFill *>(fill)->noteUpdateEnded();
}

// The row widget holding `cell` and the list widget the rows are placed in (the table's
// child that holds them); null when the cell is not in the table.
std::pair<GtkWidget *, GtkWidget *> rowAndListOf(GtkWidget *cell, GtkWidget *table)
{
    GtkWidget *row = nullptr;
    GtkWidget *list = cell;
    for (GtkWidget *parent = gtk_widget_get_parent(cell); parent; parent = gtk_widget_get_parent(parent)) {
        if (parent == table)
            return {row, list};
        row = list;
        list = parent;
    }
    return {nullptr, nullptr};
}

} // namespace

VDNearRowFill::VDNearRowFill(GtkWidget *table, GtkAdjustment *adjustment, std::function<guint()> rowCount,
                             GameOf gameOf)
    : table_(table), adjustment_(GTK_ADJUSTMENT(g_object_ref(adjustment))), rowCount_(std::move(rowCount)),
      gameOf_(std::move(gameOf))
{
    // After the list's own handlers, which bind the rows the new position brings.
    valueHandler_ = g_signal_connect_after(adjustment_, "value-changed", G_CALLBACK(nearRowFillOnStep), this);
    changedHandler_ = g_signal_connect_after(adjustment_, "changed", G_CALLBACK(nearRowFillOnScroll), this);
    realizeHandler_ = g_signal_connect_swapped(table_, "realize", G_CALLBACK(+[](VDNearRowFill *fill) {
                                                   fill->followFrameClock();
                                               }),
                                               this);
    unrealizeHandler_ = g_signal_connect_swapped(table_, "unrealize", G_CALLBACK(+[](VDNearRowFill *fill) {
                                                     if (fill->clock_) {
                                                         g_signal_handler_disconnect(fill->clock_, fill->layoutHandler_);
                                                         g_signal_handler_disconnect(fill->clock_, fill->updateHandler_);
                                                     }
                                                     if (fill->clock_ && fill->paintHandler_) {
                                                         g_signal_handler_disconnect(fill->clock_, fill->paintHandler_);
                                                         fill->paintHandler_ = 0;
                                                         // No frame to wait for: the rest as before.
                                                         fill->fillSliceWhenStill();
                                                     }
                                                     g_clear_object(&fill->clock_);
                                                 }),
                                                 this);
    lastValue_ = gtk_adjustment_get_value(adjustment_);
    if (gtk_widget_get_realized(table_))
        followFrameClock();
}

VDNearRowFill::~VDNearRowFill()
{
    detach();
}

void VDNearRowFill::detach()
{
    *alive_ = false;
    if (!table_)
        return;
    g_signal_handler_disconnect(adjustment_, valueHandler_);
    g_signal_handler_disconnect(adjustment_, changedHandler_);
    g_signal_handler_disconnect(table_, realizeHandler_);
    g_signal_handler_disconnect(table_, unrealizeHandler_);
    if (clock_) {
        g_signal_handler_disconnect(clock_, layoutHandler_);
        g_signal_handler_disconnect(clock_, updateHandler_);
    }
    if (clock_ && paintHandler_)
        g_signal_handler_disconnect(clock_, std::exchange(paintHandler_, 0));
    g_clear_object(&clock_);
    for (const Bound &bound : bound_)
        bound.cell->nearFillIndex = VDGameCell::notKept;
    bound_.clear();
    waitingCount_ = 0;
    g_clear_object(&adjustment_);
    table_ = nullptr;
}

void VDNearRowFill::followFrameClock()
{
    if (clock_)
        return;
    clock_ = gtk_widget_get_frame_clock(table_);
    if (!clock_)
        return;
    g_object_ref(clock_);
    // After the window's layout: a cell filled here is laid out again before the frame is drawn.
    layoutHandler_ = g_signal_connect_after(clock_, "layout", G_CALLBACK(nearRowFillAfterLayout), this);
    updateHandler_ = g_signal_connect_after(clock_, "update", G_CALLBACK(nearRowFillAfterUpdate), this);
}

std::pair<double, double> VDNearRowFill::nearRows(double margin) const
{
    const double rows = rowCount_ ? double(rowCount_()) : 0;
    const double upper = gtk_adjustment_get_upper(adjustment_);
    const double page = gtk_adjustment_get_page_size(adjustment_);
    if (rows <= 0 || upper <= 0 || page <= 0)
        return {0, std::numeric_limits<double>::infinity()};
    const double rowHeight = upper / rows;
    const double value = gtk_adjustment_get_value(adjustment_);
    return {value / rowHeight - margin, (value + page) / rowHeight + margin};
}

double VDNearRowFill::scrollMargin() const
{
    const double rows = rowCount_ ? double(rowCount_()) : 0;
    const double upper = gtk_adjustment_get_upper(adjustment_);
    if (rows <= 0 || upper <= 0)
        return marginRows;
    // A step longer than the margin passes the rows it would fill before they come in sight:
    // the rows in sight only, the others once the view is still.
    const double stepRows = std::abs(gtk_adjustment_get_value(adjustment_) - lastValue_) / (upper / rows);
    // The list sets its scroll's bounds again as it lays its rows out after the step: until
    // then it still answers the long step, and filling the rows near it would have them shown
    // and laid out, then hidden at the next step.
    return stepRows > marginRows || longStepUnlaid_ ? sortMarginRows : marginRows;
}

void VDNearRowFill::noteStepEnded()
{
    if (!adjustment_)
        return;
    longStepUnlaid_ = scrollMargin() == sortMarginRows;
    lastValue_ = gtk_adjustment_get_value(adjustment_);
}

bool VDNearRowFill::fillsAtBind(guint position) const
{
    if (!table_)
        return true;
    // A scroll step binds every row it brings at once: the range is worked out for the first.
    BindRange now;
    now.value = gtk_adjustment_get_value(adjustment_);
    now.upper = gtk_adjustment_get_upper(adjustment_);
    now.page = gtk_adjustment_get_page_size(adjustment_);
    now.lastValue = lastValue_;
    now.rows = rowCount_ ? rowCount_() : 0;
    now.longStepUnlaid = longStepUnlaid_;
    if (now.value != bindRange_.value || now.upper != bindRange_.upper || now.page != bindRange_.page ||
        now.lastValue != bindRange_.lastValue || now.rows != bindRange_.rows ||
        now.longStepUnlaid != bindRange_.longStepUnlaid) {
        now.near = nearRows(scrollMargin());
        bindRange_ = now;
    }
    return double(position) >= bindRange_.near.first && double(position) <= bindRange_.near.second;
}

void VDNearRowFill::noteBound(GtkListItem *item, guint position, VDGameCell *cell, bool shownOrHidden, bool filled)
{
    shownOrHiddenSinceLayout_ |= shownOrHidden;
    if (!table_)
        return;
    if (cell->nearFillIndex == VDGameCell::notKept) {
        cell->nearFillIndex = bound_.size();
        bound_.push_back({cell, item});
    }
    Bound &bound = bound_[cell->nearFillIndex];
    bound.item = item;
    bound.position = position;
    bound.row = bound.list = nullptr;
    if (filled) {
        waitingCount_ -= bound.waiting;
        bound.waiting = false;
    } else {
        defer(bound);
    }
}

void VDNearRowFill::defer(Bound &bound)
{
    waitingCount_ += !bound.waiting;
    bound.waiting = true;
    fillOnceStill();
}

void VDNearRowFill::noteUnbound(VDGameCell *cell)
{
    const std::size_t index = std::exchange(cell->nearFillIndex, VDGameCell::notKept);
    if (index == VDGameCell::notKept || index >= bound_.size() || bound_[index].cell != cell)
        return;
    waitingCount_ -= bound_[index].waiting;
    if (index + 1 != bound_.size()) {
        bound_[index] = bound_.back();
        bound_[index].cell->nearFillIndex = index;
    }
    bound_.pop_back();
}

void VDNearRowFill::fill(const std::vector<std::pair<GtkListItem *, VDGameCell *>> &cells)
{
    // Out of the waiting list first, each item held: a fill may bind or unbind rows.
    for (const auto &[item, cell] : cells) {
        g_object_ref(item);
        if (cell->nearFillIndex != VDGameCell::notKept) {
            Bound &bound = bound_[cell->nearFillIndex];
            waitingCount_ -= bound.waiting;
            bound.waiting = false;
        }
    }
    for (const auto &[item, cell] : cells) {
        // A cell the toolkit bound to another item meanwhile was filled by that bind.
        const bool stillItsItem =
            cell->nearFillIndex != VDGameCell::notKept && bound_[cell->nearFillIndex].item == item;
        if (stillItsItem) {
            if (auto game = gameOf_ ? gameOf_(item) : cell->game(); game != cell->game())
                shownOrHiddenSinceLayout_ |= cell->bind(game);
            else
                shownOrHiddenSinceLayout_ |= cell->fill();
        }
        g_object_unref(item);
    }
}

void VDNearRowFill::rebindBoundCells()
{
    if (!table_)
        return;
    // The rows in sight only: the others after the frame that shows them, as each changed
    // cell is styled and laid out again before that frame.
    const auto [first, last] = nearRows(sortMarginRows);
    // Read from a copy: a bind may add or take away cells.
    std::vector<VDGameCell *> cells;
    for (const Bound &bound : bound_)
        cells.push_back(bound.cell);
    for (VDGameCell *cell : cells) {
        if (cell->nearFillIndex == VDGameCell::notKept)
            continue;
        Bound &bound = bound_[cell->nearFillIndex];
        const double position = gtk_list_item_get_position(bound.item);
        const bool inSight = position >= first && position <= last;
        // Most bound rows are far and wait already, hidden: their fill reads the record then.
        if (!inSight && bound.waiting)
            continue;
        auto game = gameOf_ ? gameOf_(bound.item) : cell->game();
        if (game == cell->game())
            continue;
        if (inSight) {
            waitingCount_ -= bound.waiting;
            bound.waiting = false;
            shownOrHiddenSinceLayout_ |= cell->bind(game);
        } else {
            // Still bound to the record it showed: hidden, it gives way to its new one once near.
            shownOrHiddenSinceLayout_ |= cell->hideUntilFilled();
            defer(bound);
        }
    }
}

void VDNearRowFill::reindexPositions()
{
    if (const guint rows = rowCount_ ? rowCount_() : 0; rows != indexedRows_) {
        indexedRows_ = rows;
        for (Bound &bound : bound_)
            bound.position = gtk_list_item_get_position(bound.item);
    }
}

std::vector<std::pair<GtkListItem *, VDGameCell *>> VDNearRowFill::waitingBetween(double first, double last) const
{
    std::vector<std::pair<GtkListItem *, VDGameCell *>> cells;
    for (const Bound &bound : bound_)
        if (bound.waiting && double(bound.position) >= first && double(bound.position) <= last)
            cells.emplace_back(bound.item, bound.cell);
    return cells;
}

void VDNearRowFill::fillNear()
{
    if (!table_)
        return;
    const double margin = scrollMargin();
    if (margin == sortMarginRows)
        hideFarBehind();
    if (waitingCount_ == 0)
        return;
    reindexPositions();
    const auto [first, last] = nearRows(margin);
    if (last < 0)
        return;
    fill(waitingBetween(first, last));
}

void VDNearRowFill::hideFarBehind()
{
    // A long step leaves the rows it filled before far from the view, still bound: the list
    // moves them at every step, and GTK restyles every shown row after one it moves. Hidden,
    // they wait to be filled again should they come near.
    reindexPositions();
    const auto [first, last] = nearRows(marginRows);
    if (last < 0)
        return;
    for (Bound &bound : bound_) {
        if (bound.waiting || (double(bound.position) >= first && double(bound.position) <= last))
            continue;
        shownOrHiddenSinceLayout_ |= bound.cell->hideUntilFilled();
        defer(bound);
    }
}

void VDNearRowFill::noteUpdateEnded()
{
    // What the frame's updates showed or hid (a scroll step's binds and fills) is laid out by
    // the window's layout that follows: only what changes while it runs needs another.
    shownOrHiddenSinceLayout_ = false;
}

void VDNearRowFill::answerLayout()
{
    fillPlaced();
    longStepUnlaid_ = false;
    if (!std::exchange(shownOrHiddenSinceLayout_, false) || !table_)
        return;
    // Out of the window's layout now, the request reaches the window, which lays the table out
    // again, its header with it, before the frame is drawn.
    gtk_widget_queue_resize(table_);
}

void VDNearRowFill::fillPlaced()
{
    if (waitingCount_ == 0 || !table_)
        return;
    // The cells of one row share its place: each row is looked at once.
    std::unordered_map<GtkWidget *, bool> rowsInSight;
    std::vector<std::pair<GtkListItem *, VDGameCell *>> placed;
    // A row the list moved in this frame keeps its old place until the next layout: one
    // whose position is far from the view is not taken as in sight by that stale place.
    const auto [first, last] = nearRows(marginRows);
    for (Bound &bound : bound_) {
        if (!bound.waiting)
            continue;
        if (const double position = gtk_list_item_get_position(bound.item); position < first || position > last)
            continue;
        if (!bound.row)
            std::tie(bound.row, bound.list) = rowAndListOf(GTK_WIDGET(bound.cell->gobj()), table_);
        GtkWidget *row = bound.row;
        if (!row)
            continue;
        auto [known, added] = rowsInSight.try_emplace(row, false);
        if (added && gtk_widget_get_mapped(row)) {
            graphene_rect_t bounds;
            if (gtk_widget_compute_bounds(row, bound.list, &bounds)) {
                const double height = gtk_widget_get_height(bound.list);
                // As near as a long step fills: a row its estimate placed right is not filled
                // here, where showing it would have the window laid out again.
                const double margin = sortMarginRows * bounds.size.height;
                known->second = bounds.origin.y + bounds.size.height >= -margin && bounds.origin.y <= height + margin;
            }
        }
        if (known->second)
            placed.emplace_back(bound.item, bound.cell);
    }
    fill(placed);
}

void VDNearRowFill::fillOnceStill()
{
    if (std::exchange(stillFillQueued_, true))
        return;
    // After the frame that shows the near rows (a sort, a record added, the first show), a
    // slice of the others in each idle moment while the view is still.
    if (clock_ && !paintHandler_)
        paintHandler_ = g_signal_connect_swapped(clock_, "after-paint", G_CALLBACK(+[](VDNearRowFill *fill) {
                                                     g_signal_handler_disconnect(fill->clock_, fill->paintHandler_);
                                                     fill->paintHandler_ = 0;
                                                     fill->fillSliceWhenStill();
                                                 }),
                                                 this);
    else if (!clock_)
        fillSliceWhenStill();
}

void VDNearRowFill::fillSliceWhenStill()
{
    Platform::UserMotion::whenStill([this, alive = std::weak_ptr<bool>(alive_)] {
        if (auto held = alive.lock(); !held || !*held)
            return;
        // Filling a row's cells costs about a tenth of a millisecond: some milliseconds a turn.
        // Rows far from the view stay hidden: GTK restyles every row after one whose style
        // changed (a header's, a hovered row's), and skips hidden widgets.
        constexpr std::size_t sliceCells = 200;
        const auto [first, last] = table_ ? nearRows(marginRows) : std::pair<double, double>{0, 0};
        std::vector<std::pair<GtkListItem *, VDGameCell *>> slice;
        bool more = false;
        for (const Bound &bound : bound_) {
            if (!bound.waiting)
                continue;
            if (const double position = gtk_list_item_get_position(bound.item); position < first || position > last)
                continue;
            if (slice.size() == sliceCells) {
                more = true;
                break;
            }
            slice.emplace_back(bound.item, bound.cell);
        }
        fill(slice);
        if (more)
            fillSliceWhenStill();
        else
            stillFillQueued_ = false;
    });
}
