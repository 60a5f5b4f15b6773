#include "Client/LibraryViews/VDRetiringRows.hpp"

#include <chrono>
#include <string_view>
#include <utility>

namespace {

// Rows let go of at a time, and the part of a frame's time they may take.
constexpr std::size_t rowsPerRetire = 4;
constexpr auto sliceOfFrame = std::chrono::milliseconds(6);

GQuark cellItemQuark()
{
    static const GQuark quark = g_quark_from_static_string("vd-cell-list-item");
    return quark;
}

bool hasCssName(Gtk::Widget &widget, std::string_view name)
{
    return std::string_view(gtk_widget_get_css_name(widget.gobj())) == name;
}

} // namespace

VDRetiringRows::VDRetiringRows(Gtk::ColumnView &table, VDGameListModel &model, std::function<void()> retired)
    : table_(table), model_(model), retired_(std::move(retired)),
      // After what the change brought into sight (the pictures of its rows) has its turn.
      steps_(Platform::StepsAfterFrames::Turn::WhenIdle)
{
}

void VDRetiringRows::noteCellOfItem(Gtk::Widget &cell, GtkListItem *item)
{
    // The list item owns the cell: it lives as long.
    g_object_set_qdata(G_OBJECT(cell.gobj()), cellItemQuark(), item);
}

void VDRetiringRows::follow()
{
    if (!model_.retiring()) {
        // The list's next change let go of the rest.
        steps_.stop();
        return;
    }
    hideRowsPast(guint(model_.size()));
    if (!steps_.running())
        steps_.start(table_, [this] { return retireSome(); });
}

void VDRetiringRows::finish()
{
    if (!model_.retiring())
        return;
    steps_.stop();
    while (model_.retire(rowsPerRetire))
        ;
    if (retired_)
        retired_();
}

bool VDRetiringRows::retireSome()
{
    const auto until = std::chrono::steady_clock::now() + sliceOfFrame;
    bool more = model_.retiring();
    while (more && std::chrono::steady_clock::now() < until)
        more = model_.retire(rowsPerRetire);
    if (!more && retired_)
        retired_();
    return more;
}

void VDRetiringRows::hideRowsPast(guint end)
{
    // The column view's rows are its list view's; the header is a widget of its own. A row's
    // place is its cells'.
    for (auto *rows = table_.get_first_child(); rows; rows = rows->get_next_sibling()) {
        if (!hasCssName(*rows, "listview"))
            continue;
        for (auto *row = rows->get_first_child(); row; row = row->get_next_sibling()) {
            auto *cell = row->get_first_child();
            auto *content = cell ? cell->get_first_child() : nullptr;
            auto *item = content ? static_cast<GtkListItem *>(g_object_get_qdata(G_OBJECT(content->gobj()),
                                                                                   cellItemQuark()))
                                 : nullptr;
            if (!item || !hasCssName(*row, "row"))
                continue;
            const bool past = gtk_list_item_get_position(item) >= end;
            row->set_opacity(past ? 0 : 1);
            row->set_can_target(!past);
        }
    }
}
