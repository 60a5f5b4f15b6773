/*
 * Draws a picture through a texture made elsewhere for the exact pixels it fills. Each draw works
 * out the placement, then pictureTexture takes the texture from the view, from the shared store,
 * or asks for it; the answer fills made_ and queues another draw. madeScale_ and madeFit_ tell
 * which placement made_ was made for, wishScale_ and wishFit_ which one is being waited for. At
 * most one wish of the view's own stands at a time, and it is withdrawn on a new picture, on
 * unmapping and on destruction.
 */
#include "Client/LibraryViews/Controls/VDBoxshotImageView.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <gtk/gtk.h>
#include <gtkmm/snapshot.h>

namespace {

int pixelScale(const Gtk::Widget &widget)
{
    // At least 1, because placementOf divides by it and a scale of 0 marks "nothing made" and "no
    // wish".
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
    // With wish_ back at 0, a draw after the view is mapped again asks anew if the texture is
    // still lacking.
    forgetWish();
    VDSimpleImageView::on_unmap();
}

void VDBoxshotImageView::forgetWish()
{
    BoxshotTextures::shared().forget(std::exchange(wish_, 0));
    wishScale_ = 0;
    wishFit_ = {};
}

void VDBoxshotImageView::setPicture(const Platform::ImageRef &picture)
{
    // The same picture object set again keeps its texture and its standing wish.
    if (picture == picture_)
        return;
    // A rebound row's art is mostly of the same size: then only a redraw, no new layout.
    const bool sameSize = picture && picture_ && picture->width() == picture_->width() &&
                          picture->height() == picture_->height();
    picture_ = picture;
    // The former picture's texture must not stand in for the new one. Scale 0 matches no
    // placement, so the next draw has to look the texture up.
    made_.reset();
    madeScale_ = 0;
    madeFit_ = {};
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
    // A minimum of 0 lets the parent give the view less room than the picture's own size.
    // Measuring needs no texture, so unseen rows can be laid out without one.
    minimum = 0;
    natural = static_cast<int>(points * scale + 0.5);
    minimum_baseline = natural_baseline = -1;
}

VDBoxshotImageView::Placement VDBoxshotImageView::placementOf(const Platform::Image &picture) const
{
    Placement placed;
    placed.scale = pixelScale(*this);
    const double areaWidth = get_width();
    const double areaHeight = get_height();
    const double pictureWidth = picture.width();
    const double pictureHeight = picture.height();
    // The picture's sides must be above 0, which both paths to here check first. The smaller ratio
    // makes the whole picture fit: 200 x 150 in an area of 100 x 100 gives 0.5, so at scale 2 the
    // texture is 200 x 150 pixels.
    const double fit = std::min(areaWidth / pictureWidth, areaHeight / pictureHeight);
    const int scale = placed.scale;
    // Whole pixels, placed on whole pixels: the renderer then copies the texture unscaled.
    placed.fit.width = std::max(1, int(std::lround(pictureWidth * fit * scale)));
    placed.fit.height = std::max(1, int(std::lround(pictureHeight * fit * scale)));
    placed.fit.cornerRadius = 2 * scale;
    // Centred in pixels, then turned back into points: in that example y is (200 - 150) / 2 = 25
    // pixels, or 12.5 points.
    const double x = std::round((areaWidth * scale - placed.fit.width) / 2) / scale;
    const double y = std::round((areaHeight * scale - placed.fit.height) / 2) / scale;
    placed.rect = GRAPHENE_RECT_INIT(float(x), float(y), float(placed.fit.width) / float(scale),
                                     float(placed.fit.height) / float(scale));
    return placed;
}

bool VDBoxshotImageView::prepareTextureFor(const Platform::ImageRef &picture) const
{
    if (!picture || picture->width() <= 0 || picture->height() <= 0 || get_width() <= 0 || get_height() <= 0)
        return false;
    const Placement placed = placementOf(*picture);
    auto &textures = BoxshotTextures::shared();
    // The lookup uses this view's own size and scale, so a view of another size will not find the
    // texture made here. The number of the wish below is not stored, so forgetWish leaves that
    // wish standing.
    if (textures.find(picture, placed.scale, placed.fit))
        return false;
    // Unanswered: the texture is kept for whichever view asks next.
    textures.ask(picture, placed.scale, placed.fit, {});
    return true;
}

Glib::RefPtr<Gdk::Texture> VDBoxshotImageView::pictureTexture(const Placement &placement)
{
    // A match settles it even when made_ is null: the picture made no texture, and asking at every
    // draw would repeat the failed work.
    if (madeScale_ == placement.scale && madeFit_ == placement.fit)
        return made_;
    auto &textures = BoxshotTextures::shared();
    if (auto kept = textures.find(picture_, placement.scale, placement.fit)) {
        // A wish for another size may still stand, and its late answer would replace the texture
        // taken here.
        forgetWish();
        made_ = std::move(kept);
        madeScale_ = placement.scale;
        madeFit_ = placement.fit;
        return made_;
    }
    // Redraws while waiting keep the wish for the same placement. A change of size or scale
    // withdraws the old one first.
    if (!wish_ || wishScale_ != placement.scale || !(wishFit_ == placement.fit)) {
        forgetWish();
        // The callback holds a bare this, so it checks that alive_ still exists before touching
        // the view. It must not run inside ask: the returned number would then overwrite its wish_
        // = 0, and the view would wait for an answer already given.
        std::weak_ptr<bool> alive = alive_;
        // Answered only while the picture is still this one: a new one forgets the wish.
        wish_ = textures.ask(picture_, placement.scale, placement.fit,
                             [this, alive, placement](const Glib::RefPtr<Gdk::Texture> &texture) {
                                 if (alive.expired())
                                     return;
                                 wish_ = 0;
                                 made_ = texture; // nullptr: the picture makes none, asked no more
                                 madeScale_ = placement.scale;
                                 madeFit_ = placement.fit;
                                 queue_draw();
                             });
        wishScale_ = placement.scale;
        wishFit_ = placement.fit;
    }
    // Here made_ is null or was made for another placement of the same picture, which the caller
    // tells by comparing madeScale_ and madeFit_.
    return made_;
}

void VDBoxshotImageView::snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot> &snapshot)
{
    const float areaWidth = float(get_width());
    const float areaHeight = float(get_height());
    if (areaWidth <= 0 || areaHeight <= 0)
        return;
    Glib::RefPtr<Gdk::Texture> texture;
    std::optional<Placement> placed;
    if (picture_) {
        if (picture_->width() <= 0 || picture_->height() <= 0)
            return;
        placed = placement();
        texture = pictureTexture(*placed);
        // pictureTexture may just have changed these fields, so they are compared after the call.
        // A match without a texture draws nothing.
        if (madeScale_ == placed->scale && madeFit_ == placed->fit) {
            if (texture)
                snapshot->append_texture(texture, &placed->rect); // corners already rounded
            return;
        }
    } else {
        texture = image();
    }
    if (!texture || texture->get_intrinsic_width() <= 0 || texture->get_intrinsic_height() <= 0)
        return;
    // Another size than the one to draw (the last picture made, or one set as it is).
    const float scale = std::min(areaWidth / float(texture->get_intrinsic_width()),
                                 areaHeight / float(texture->get_intrinsic_height()));
    const float width = float(texture->get_intrinsic_width()) * scale;
    const float height = float(texture->get_intrinsic_height()) * scale;
    // A stale texture is stretched into the new placement, so the picture already has its final
    // place and size when the right texture arrives.
    const graphene_rect_t rect =
        placed ? placed->rect
               : GRAPHENE_RECT_INIT((areaWidth - width) / 2, (areaHeight - height) / 2, width, height);
    // The clip rounds by 2 points at the drawn size, since a texture from image() need not have
    // rounded corners and a stale one has them at another scale.
    GskRoundedRect clip;
    gsk_rounded_rect_init_from_rect(&clip, &rect, 2);
    gtk_snapshot_push_rounded_clip(snapshot->gobj(), &clip);
    snapshot->append_texture(texture, &rect);
    snapshot->pop();
}
