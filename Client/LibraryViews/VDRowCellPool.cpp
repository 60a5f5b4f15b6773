#include "Client/LibraryViews/VDRowCellPool.hpp"

namespace {

// More than GTK keeps around the view (two hundred rows and a few more): the rest go.
constexpr std::size_t cellsKept = 256;

} // namespace

VDRowCellPool::~VDRowCellPool()
{
    for (GtkWidget *cell : cells_)
        g_object_unref(cell);
}

GtkWidget *VDRowCellPool::take()
{
    if (cells_.empty())
        return nullptr;
    GtkWidget *cell = cells_.back();
    cells_.pop_back();
    return cell;
}

void VDRowCellPool::keep(GtkWidget *cell)
{
    if (!cell || cells_.size() >= cellsKept)
        return;
    cells_.push_back(GTK_WIDGET(g_object_ref(cell)));
}
