/*
 * Tiles a texture behind the box's children on a grid that starts at the root widget's origin.
 * Each snapshot finds the box's offset within the root and moves the first tile back by what is
 * left over after whole tiles.
 */
#include "Client/LibraryViews/Controls/VDTexturedView.hpp"

#include <cmath>
#include <gtkmm/snapshot.h>

VDTexturedView::VDTexturedView(Gtk::Orientation orientation, int spacing)
    : Glib::ObjectBase("VDTexturedView"), Gtk::Box(orientation, spacing)
{
}

void VDTexturedView::setTexture(const Glib::RefPtr<Gdk::Texture> &texture)
{
    pattern_ = texture;
    queue_draw();
}

void VDTexturedView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (pattern_ && pattern_->get_width() > 0 && pattern_->get_height() > 0) {
        double originX = 0;
        double originY = 0;
        // Without a root the offsets stay 0 and the pattern starts at the box's own corner.
        if (auto *root = dynamic_cast<Gtk::Widget *>(get_root()))
            translate_coordinates(*root, 0, 0, originX, originY);
        const float tileWidth = float(pattern_->get_width());
        const float tileHeight = float(pattern_->get_height());
        // The tile whose corner lies on the window's origin.
        const float phaseX = -float(std::fmod(originX, tileWidth));
        // With originY 70 and a tile 32 high, fmod gives 6 and the phase is -6: the box's top edge
        // falls six pixels into a tile.
        const float phaseY = -float(std::fmod(originY, tileHeight));
        const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()));
        const graphene_rect_t tile = GRAPHENE_RECT_INIT(phaseX, phaseY, tileWidth, tileHeight);
        snapshot->push_repeat(&bounds, &tile);
        snapshot->append_texture(pattern_, &tile);
        snapshot->pop();
    }
    Gtk::Box::snapshot_vfunc(snapshot);
}
