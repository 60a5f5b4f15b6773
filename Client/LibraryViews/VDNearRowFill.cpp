#include "Client/LibraryViews/VDNearRowFill.hpp"

#include "Client/LibraryViews/VDGameRowCells.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <cmath>
#include <memory>
#include <limits>
#include <tuple>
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
                                                     if (fill->clock_)
                                                         g_signal_handler_disconnect(fill->clock_, fill->layoutHandler_);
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
    if (clock_)
        g_signal_handler_disconnect(clock_, layoutHandler_);
    if (clock_ && paintHandler_)
        g_signal_handler_disconnect(clock_, std::exchange(paintHandler_, 0));
    g_clear_object(&clock_);
    for (const auto &[item, waiting] : waiting_)
        g_object_unref(item);
    waiting_.clear();
    byPosition_.clear();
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
    return stepRows > marginRows ? sortMarginRows : marginRows;
}

void VDNearRowFill::noteStepEnded()
{
    if (adjustment_)
        lastValue_ = gtk_adjustment_get_value(adjustment_);
}

bool VDNearRowFill::fillsAtBind(guint position) const
{
    if (!table_)
        return true;
    const auto [first, last] = nearRows(scrollMargin());
    return double(position) >= first && double(position) <= last;
}

void VDNearRowFill::defer(GtkListItem *item, VDGameCell *cell)
{
    if (!table_)
        return;
    auto [entry, added] = waiting_.try_emplace(item);
    if (added)
        g_object_ref(item);
    else
        byPosition_.erase(entry->second.byPosition);
    entry->second.cell = cell;
    entry->second.byPosition = byPosition_.emplace(gtk_list_item_get_position(item), item);
    std::tie(entry->second.row, entry->second.list) = rowAndListOf(GTK_WIDGET(cell->gobj()), table_);
    fillOnceStill();
}

void VDNearRowFill::erase(std::unordered_map<GtkListItem *, Waiting>::iterator entry)
{
    byPosition_.erase(entry->second.byPosition);
    waiting_.erase(entry);
}

void VDNearRowFill::forget(GtkListItem *item)
{
    if (auto entry = waiting_.find(item); entry != waiting_.end()) {
        erase(entry);
        g_object_unref(item);
    }
}

void VDNearRowFill::fill(const std::vector<std::pair<GtkListItem *, VDGameCell *>> &cells)
{
    // Out of the waiting list first: a fill may bind or unbind rows.
    for (const auto &[item, cell] : cells)
        if (auto entry = waiting_.find(item); entry != waiting_.end())
            erase(entry);
    for (const auto &[item, cell] : cells) {
        if (auto game = gameOf_ ? gameOf_(item) : cell->game(); game != cell->game())
            shownOrHiddenSinceLayout_ |= cell->bind(game);
        else
            shownOrHiddenSinceLayout_ |= cell->fill();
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
    for (const auto &[cell, item] : bound_) {
        auto game = gameOf_ ? gameOf_(item) : cell->game();
        if (game == cell->game())
            continue;
        if (const double position = gtk_list_item_get_position(item); position >= first && position <= last) {
            if (auto entry = waiting_.find(item); entry != waiting_.end() && entry->second.cell == cell) {
                erase(entry);
                g_object_unref(item);
            }
            shownOrHiddenSinceLayout_ |= cell->bind(game);
        } else {
            // Still bound to the record it showed: hidden, it gives way to its new one once near.
            shownOrHiddenSinceLayout_ |= cell->hideUntilFilled();
            defer(item, cell);
        }
    }
}

void VDNearRowFill::fillNear()
{
    if (waiting_.empty() || !table_)
        return;
    if (const guint rows = rowCount_ ? rowCount_() : 0; rows != indexedRows_) {
        indexedRows_ = rows;
        byPosition_.clear();
        for (auto &[item, waiting] : waiting_)
            waiting.byPosition = byPosition_.emplace(gtk_list_item_get_position(item), item);
    }
    const auto [first, last] = nearRows(scrollMargin());
    if (last < 0)
        return;
    std::vector<std::pair<GtkListItem *, VDGameCell *>> near;
    const auto from = byPosition_.lower_bound(first <= 0 ? 0u : guint(std::ceil(first)));
    const auto to = last >= double(G_MAXUINT) ? byPosition_.end() : byPosition_.upper_bound(guint(last));
    for (auto at = from; at != to; ++at)
        if (const double position = gtk_list_item_get_position(at->second); position >= first && position <= last)
            near.emplace_back(at->second, waiting_.at(at->second).cell);
    fill(near);
}

void VDNearRowFill::noteBound(GtkListItem *item, VDGameCell *cell, bool shownOrHidden)
{
    bound_[cell] = item;
    shownOrHiddenSinceLayout_ |= shownOrHidden;
}

void VDNearRowFill::answerLayout()
{
    fillPlaced();
    if (!std::exchange(shownOrHiddenSinceLayout_, false) || !table_)
        return;
    // Out of the window's layout now, the request reaches the window, which lays the table out
    // again, its header with it, before the frame is drawn.
    gtk_widget_queue_resize(table_);
}

void VDNearRowFill::fillPlaced()
{
    if (waiting_.empty() || !table_)
        return;
    // The cells of one row share its place: each row is looked at once.
    std::unordered_map<GtkWidget *, bool> rowsInSight;
    std::vector<std::pair<GtkListItem *, VDGameCell *>> placed;
    // A row the list moved in this frame keeps its old place until the next layout: one
    // whose position is far from the view is not taken as in sight by that stale place.
    const auto [first, last] = nearRows(marginRows);
    for (auto &[item, waiting] : waiting_) {
        if (const double position = gtk_list_item_get_position(item); position < first || position > last)
            continue;
        if (!waiting.row)
            std::tie(waiting.row, waiting.list) = rowAndListOf(GTK_WIDGET(waiting.cell->gobj()), table_);
        GtkWidget *row = waiting.row;
        if (!row)
            continue;
        auto [known, added] = rowsInSight.try_emplace(row, false);
        if (added && gtk_widget_get_mapped(row)) {
            graphene_rect_t bounds;
            if (gtk_widget_compute_bounds(row, waiting.list, &bounds)) {
                const double height = gtk_widget_get_height(waiting.list);
                const double margin = 2 * bounds.size.height;
                known->second = bounds.origin.y + bounds.size.height >= -margin && bounds.origin.y <= height + margin;
            }
        }
        if (known->second)
            placed.emplace_back(item, waiting.cell);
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
        for (auto entry = waiting_.begin(); entry != waiting_.end(); ++entry) {
            if (const double position = gtk_list_item_get_position(entry->first); position < first || position > last)
                continue;
            if (slice.size() == sliceCells) {
                more = true;
                break;
            }
            slice.emplace_back(entry->first, entry->second.cell);
        }
        fill(slice);
        if (more)
            fillSliceWhenStill();
        else
            stillFillQueued_ = false;
    });
}
