/*
 * Reads from the live widget tree which title cells can be seen, and runs a check after each paint
 * of a frame clock. Both queries gather cells with the same walk; titlesInSight() then drops those
 * that are hidden or lie outside the scroll.
 */
#include "tests/WindowDriver/TableFrames.hpp"

#include "Client/LibraryViews/VDGameRowCells.hpp"

#include <algorithm>
#include <gtkmm/widget.h>

namespace OrvelleTest {

namespace {

void titleCellsUnder(Gtk::Widget &root, std::vector<VDGameTitleCell *> &cells)
{
    if (auto *cell = dynamic_cast<VDGameTitleCell *>(&root); cell && cell->game())
        cells.push_back(cell);
    for (auto *child = root.get_first_child(); child; child = child->get_next_sibling())
        titleCellsUnder(*child, cells);
}

bool seenIn(Gtk::Widget &cell, Gtk::Widget &scroll)
{
    // Opacity is not inherited as a value: a cell at 1 inside a row at 0 is unseen, so the
    // ancestors below the scroll are asked too.
    for (Gtk::Widget *widget = &cell; widget && widget != &scroll; widget = widget->get_parent())
        if (widget->get_opacity() <= 0)
            return false;
    return cell.get_mapped();
}

} // namespace

AfterEachFrame::AfterEachFrame(Gtk::Widget &widget, std::function<void()> check)
    : check_(std::move(check)), clock_(gtk_widget_get_frame_clock(widget.gobj()))
{
    // The handler holds a bare `this`, so it must be disconnected before the object goes. A widget
    // without a frame clock connects nothing.
    if (clock_)
        handler_ = g_signal_connect_swapped(clock_, "after-paint",
                                            G_CALLBACK(+[](AfterEachFrame *self) { self->check_(); }), this);
}

void AfterEachFrame::stop()
{
    // The id is zeroed as it is used, so the destructor's stop() after an earlier one does
    // nothing.
    if (handler_)
        g_signal_handler_disconnect(clock_, std::exchange(handler_, 0));
}

std::size_t titleCellsBound(Gtk::Widget &root)
{
    std::vector<VDGameTitleCell *> cells;
    titleCellsUnder(root, cells);
    return cells.size();
}

std::vector<std::pair<float, std::string>> titlesInSight(Gtk::Widget &scroll)
{
    std::vector<VDGameTitleCell *> cells;
    titleCellsUnder(scroll, cells);
    std::vector<std::pair<float, std::string>> shown;
    for (auto *cell : cells) {
        graphene_point_t middle = GRAPHENE_POINT_INIT(0, float(cell->get_height()) / 2), at;
        // The cell's middle decides: 40 high with its top at -15, the middle is at 5 and it
        // counts; at -25 it does not.
        if (seenIn(*cell, scroll) &&
            gtk_widget_compute_point(GTK_WIDGET(cell->gobj()), GTK_WIDGET(scroll.gobj()), &middle, &at) &&
            at.y > 0 && at.y < float(scroll.get_height()))
            shown.emplace_back(at.y, cell->titleLabel().get_text().raw());
    }
    std::sort(shown.begin(), shown.end());
    return shown;
}

} // namespace OrvelleTest
