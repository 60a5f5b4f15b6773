/*
 * Paints a picture scaled to the widget, with an optional white wash. Drawing looks for a texture
 * at the window's scale; if none is kept it asks for one and returns, and the answer queues
 * another draw. The texture and the outstanding wish each carry their scale, which stops repeated
 * draws from asking again. Changing the picture, unmapping and destruction all drop the wish.
 */
#include "Client/LibraryViews/VDCoItemImageView.hpp"

#include <algorithm>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>
#include <utility>

VDCoItemImageView::VDCoItemImageView() : Glib::ObjectBase("VDCoItemImageView")
{
    set_name("VDCoItemImageView");
}

VDCoItemImageView::~VDCoItemImageView()
{
    forgetWish();
}

void VDCoItemImageView::on_unmap()
{
    forgetWish();
    Gtk::Widget::on_unmap();
}

void VDCoItemImageView::forgetWish()
{
    // Sets wish_ to 0, meaning none outstanding, as it hands the old one over.
    BoxshotTextures::shared().forget(std::exchange(wish_, 0));
    wishScale_ = 0;
}

void VDCoItemImageView::setImage(const Platform::ImageRef &image)
{
    if (image == image_)
        return;
    image_ = image;
    // The old texture goes at once, so the new picture is never shown with the old art. Scale 0
    // matches no real scale, which makes the next draw search again.
    texture_.reset();
    textureScale_ = 0;
    forgetWish();
    queue_draw();
}

void VDCoItemImageView::setTintAlpha(double alpha)
{
    if (alpha == tintAlpha_)
        return;
    tintAlpha_ = alpha;
    queue_draw();
}

void VDCoItemImageView::findTexture(int scale)
{
    // Nothing to do if this scale was answered, even with no texture, or is already asked for. On
    // a move from scale 1 to 2 the old texture stays drawn until the new one arrives.
    if (textureScale_ == scale || (wish_ && wishScale_ == scale))
        return;
    auto &textures = BoxshotTextures::shared();
    if (auto kept = textures.find(image_, scale)) {
        forgetWish();
        texture_ = std::move(kept);
        textureScale_ = scale;
        return;
    }
    // Must come before wishScale_ is set, as it resets that to 0.
    forgetWish();
    wishScale_ = scale;
    wish_ =
        textures.ask(image_, scale, [this, alive = std::weak_ptr<bool>(alive_), scale](const auto &texture) {
            // The weak pointer expires with the widget, so this is tested before any member is
            // touched.
            if (alive.expired())
                return;
            // The wish is answered, so there is nothing left to forget.
            wish_ = 0;
            texture_ = texture; // nullptr: the picture makes none, asked no more
            textureScale_ = scale;
            queue_draw();
        });
}

void VDCoItemImageView::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                                      int &minimum_baseline, int &natural_baseline) const
{
    minimum = 0;
    // Natural size is 256 by 144, a 16:9 shape; the minimum of 0 lets a layout shrink it freely.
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
    findTexture(std::max(1, get_scale_factor()));
    if (!texture_)
        return;
    // The art fills the whole widget; its proportions are not kept here.
    const graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, width, height);
    if (tintAlpha_ <= 0) {
        snapshot->append_texture(texture_, &bounds);
        return;
    }
    // White atop the art at the tint's alpha: each colour moves that far towards white, the
    // art's alpha kept; the whole at three quarters opacity.
    const float keep = float(1 - tintAlpha_);
    const float white = float(tintAlpha_);
    // With a tint of 0.4, keep is 0.6 and a channel of 0.5 becomes 0.5 * 0.6 + 0.4 = 0.7. The last
    // row and the offset's 0 leave alpha unchanged.
    const float scaled[16] = {keep, 0, 0, 0, 0, keep, 0, 0, 0, 0, keep, 0, 0, 0, 0, 1};
    graphene_matrix_t matrix;
    graphene_matrix_init_from_float(&matrix, scaled);
    graphene_vec4_t offset;
    graphene_vec4_init(&offset, white, white, white, 0);
    snapshot->push_opacity(0.75);
    gtk_snapshot_push_color_matrix(snapshot->gobj(), &matrix, &offset);
    snapshot->append_texture(texture_, &bounds);
    // One pop for each push: the colour matrix first, then the opacity.
    snapshot->pop();
    snapshot->pop();
}
