/*
 * Draws one texture, either stretched over the widget or at its own size from the top-left corner.
 * The snapshot lets the virtual pushClip set up a clip, appends the texture and then undoes as
 * many pushes as pushClip reported, so a subclass can shape the picture without drawing it.
 */
#include "Client/LibraryViews/Controls/VDSimpleImageView.hpp"

#include <gtkmm/snapshot.h>

VDSimpleImageView::VDSimpleImageView() : Glib::ObjectBase("VDSimpleImageView")
{
    set_name("VDSimpleImageView");
}

void VDSimpleImageView::setImage(const Glib::RefPtr<Gdk::Texture> &image)
{
    image_ = image;
    // The natural size comes from the image, so a new one needs a new layout and not just a
    // redraw.
    queue_resize();
    queue_draw();
}

void VDSimpleImageView::setDrawScaled(bool scaled)
{
    drawScaled_ = scaled;
    // Measuring does not depend on this flag, so no resize is queued.
    queue_draw();
}

void VDSimpleImageView::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                                      int &minimum_baseline, int &natural_baseline) const
{
    // A zero minimum lets the parent make the view smaller than its image.
    minimum = 0;
    natural = image_ ? (orientation == Gtk::Orientation::HORIZONTAL ? image_->get_intrinsic_width()
                                                                    : image_->get_intrinsic_height())
                     : 0;
    minimum_baseline = natural_baseline = -1;
}

void VDSimpleImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (!image_)
        return;
    const int pops = pushClip(snapshot);
    const graphene_rect_t rect = drawScaled_
                                     ? GRAPHENE_RECT_INIT(0, 0, float(get_width()), float(get_height()))
                                     : GRAPHENE_RECT_INIT(0, 0, float(image_->get_intrinsic_width()),
                                                          float(image_->get_intrinsic_height()));
    snapshot->append_texture(image_, &rect);
    for (int i = 0; i < pops; ++i)
        snapshot->pop();
}
