#include "Client/LibraryViews/VDRetiringRows.hpp"

#include <chrono>
#include <string_view>
#include <utility>

namespace {

// Rows let go of at a time, and the part of a frame's time they may take.
constexpr std::size_t rowsPerRetire = 4;
constexpr auto sliceOfFrame = std::chrono::milliseconds(6);

} // namespace

VDRetiringRows::VDRetiringRows(Gtk::ColumnView &table, VDGameListModel &model, std::function<void()> retired)
    : table_(table), model_(model), retired_(std::move(retired))
{
}

void VDRetiringRows::follow()
{
    if (model_.retiring() == hidden_)
        return;
    if (!model_.retiring()) {
        // A new list ended it: its rows are shown.
        steps_.stop();
        setRowsSeen(true);
        return;
    }
    setRowsSeen(false);
    steps_.start(table_, [this] { return retireSome(); });
}

void VDRetiringRows::finish()
{
    if (!hidden_)
        return;
    steps_.stop();
    while (model_.retire(rowsPerRetire))
        ;
    setRowsSeen(true);
    if (retired_)
        retired_();
}

bool VDRetiringRows::retireSome()
{
    const auto until = std::chrono::steady_clock::now() + sliceOfFrame;
    bool more = model_.retiring();
    while (more && std::chrono::steady_clock::now() < until)
        more = model_.retire(rowsPerRetire);
    if (more)
        return true;
    setRowsSeen(true);
    if (retired_)
        retired_();
    return false;
}

void VDRetiringRows::setRowsSeen(bool seen)
{
    hidden_ = !seen;
    // The column view's rows are its list view; the header is a widget of its own.
    for (auto *child = table_.get_first_child(); child; child = child->get_next_sibling())
        if (std::string_view(gtk_widget_get_css_name(child->gobj())) == "listview") {
            child->set_opacity(seen ? 1 : 0);
            child->set_can_target(seen);
        }
}
