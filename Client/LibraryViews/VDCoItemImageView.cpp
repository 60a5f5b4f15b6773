#include "Client/LibraryViews/VDCoItemImageView.hpp"

#include <gtkmm/snapshot.h>

VDCoItemImageView::VDCoItemImageView() : Glib::ObjectBase("VDCoItemImageView")
{
    set_name("VDCoItemImageView");
}

void VDCoItemImageView::setImage(const Platform::ImageRef &image)
{
    if (image == image_)
        return;
    image_ = image;
    texture_ = image ? image->texture(std::max(1, get_scale_factor())) : Glib::RefPtr<Gdk::Texture>();
    queue_draw();
}

void VDCoItemImageView::setTintAlpha(double alpha)
{
    if (alpha == tintAlpha_)
        return;
    tintAlpha_ = alpha;
    queue_draw();
}

void VDCoItemImageView::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                                      int &minimum_baseline, int &natural_baseline) const
{
    minimum = 0;
    natural = orientation == Gtk::Orientation::HORIZONTAL ? 256 : 144;
    minimum_baseline = natural_baseline = -1;
}

void VDCoItemImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    if (!image_ || image_->width() <= 0 || image_->height() <= 0)
        return;
    const float width = float(get_width());
    const float height = float(get_height());
    if (width <= 0 || height <= 0)
        return;
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    if (tintAlpha_ <= 0) {
        if (texture_)
            snapshot->append_texture(texture_, &bounds);
        return;
    }
    const int scale = std::max(1, get_scale_factor());
    auto pixels = image_->surface(scale);
    if (!pixels || pixels->get_width() <= 0 || pixels->get_height() <= 0)
        return;
    auto tinted = Cairo::ImageSurface::create(Cairo::Surface::Format::ARGB32, pixels->get_width(),
                                              pixels->get_height());
    {
        auto copy = Cairo::Context::create(tinted);
        copy->set_source(pixels, 0, 0);
        copy->paint();
        copy->set_operator(Cairo::Context::Operator::ATOP); // only the art's opaque pixels lighten
        copy->set_source_rgba(1, 1, 1, tintAlpha_);
        copy->paint();
    }
    auto context = snapshot->append_cairo(&bounds);
    context->scale(width / pixels->get_width(), height / pixels->get_height());
    context->set_source(tinted, 0, 0);
    context->paint_with_alpha(0.75);
}
