#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"

#include <algorithm>
#include <utility>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace {

int pixelScale(const Gtk::Widget &widget)
{
    return std::max(1, widget.get_scale_factor());
}

} // namespace

VDBoxshotImageView::VDBoxshotImageView() : Glib::ObjectBase("VDBoxshotImageView")
{
    setDrawScaled(true);
}

VDBoxshotImageView::~VDBoxshotImageView()
{
    forgetWish();
}

void VDBoxshotImageView::on_unmap()
{
    forgetWish();
    VDSimpleImageView::on_unmap();
}

void VDBoxshotImageView::forgetWish()
{
    BoxshotTextures::shared().forget(std::exchange(wish_, 0));
}

void VDBoxshotImageView::setPicture(const Platform::ImageRef &picture)
{
    if (picture == picture_)
        return;
    // A rebound row's art is mostly of the same size: then only a redraw, no new layout.
    const bool sameSize = picture && picture_ && picture->width() == picture_->width() &&
                          picture->height() == picture_->height();
    picture_ = picture;
    made_.reset();
    madeScale_ = 0;
    forgetWish();
    if (!sameSize)
        queue_resize();
    queue_draw();
}

void VDBoxshotImageView::measure_vfunc(Gtk::Orientation orientation, int for_size, int &minimum, int &natural,
                                       int &minimum_baseline, int &natural_baseline) const
{
    if (!picture_) {
        VDSimpleImageView::measure_vfunc(orientation, for_size, minimum, natural, minimum_baseline,
                                         natural_baseline);
        return;
    }
    // The size of the texture the picture makes (Platform::Image::surface rounds the same way).
    const int scale = pixelScale(*this);
    const double points = orientation == Gtk::Orientation::HORIZONTAL ? picture_->width() : picture_->height();
    minimum = 0;
    natural = static_cast<int>(points * scale + 0.5);
    minimum_baseline = natural_baseline = -1;
}

Glib::RefPtr<Gdk::Texture> VDBoxshotImageView::shownTexture()
{
    if (!picture_)
        return image();
    const int scale = pixelScale(*this);
    if (madeScale_ == scale)
        return made_;
    auto &textures = BoxshotTextures::shared();
    if (auto kept = textures.find(picture_, scale)) {
        forgetWish();
        made_ = std::move(kept);
        madeScale_ = scale;
        return made_;
    }
    if (!wish_) {
        std::weak_ptr<bool> alive = alive_;
        // Answered only while the picture is still this one: a new one forgets the wish.
        wish_ = textures.ask(picture_, scale, [this, alive, scale](const Glib::RefPtr<Gdk::Texture> &texture) {
            if (alive.expired())
                return;
            wish_ = 0;
            made_ = texture;
            madeScale_ = scale;
            queue_draw();
        });
    }
    return {};
}

void VDBoxshotImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    const auto texture = shownTexture();
    if (!texture || texture->get_intrinsic_width() <= 0 || texture->get_intrinsic_height() <= 0)
        return;
    const float areaWidth = float(get_width());
    const float areaHeight = float(get_height());
    const float scale = std::min(areaWidth / float(texture->get_intrinsic_width()),
                                 areaHeight / float(texture->get_intrinsic_height()));
    const float width = float(texture->get_intrinsic_width()) * scale;
    const float height = float(texture->get_intrinsic_height()) * scale;
    const graphene_rect_t rect =
        GRAPHENE_RECT_INIT((areaWidth - width) / 2, (areaHeight - height) / 2, width, height);
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &rect, 2);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    snapshot->append_texture(texture, &rect);
    snapshot->pop();
}
