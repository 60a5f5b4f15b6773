#include "Platform/UI/PicturePaintable.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/UI/GtkmmWrappers.hpp"

#include <cmath>

namespace Platform {

namespace {

OperationQueue &pictureQueue()
{
    static auto *queue = [] {
        auto *made = new OperationQueue("pictures"); // left to the process at its end
        made->setMaxConcurrentOperationCount(1);
        return made;
    }();
    return *queue;
}

} // namespace

Glib::RefPtr<PicturePaintable> PicturePaintable::create(const ImageRef &picture)
{
    if (!picture)
        return {};
    ensureGtkmmWrappers();
    auto paintable = Glib::make_refptr_for_instance<PicturePaintable>(new PicturePaintable(picture));
    if (const auto texture = picture->textureAtHand()) {
        paintable->texture_ = texture;
        paintable->made_ = true;
        return paintable;
    }
    // Held until made: the widgets hold the object itself, not this reference.
    makeTextureLater(
        picture, [paintable](const Glib::RefPtr<Gdk::Texture> &texture) { paintable->madeTexture(texture); });
    return paintable;
}

void makeTextureLater(const ImageRef &picture, std::function<void(const Glib::RefPtr<Gdk::Texture> &)> done)
{
    pictureQueue().addOperation([picture, done = std::move(done)]() mutable {
        auto texture = picture ? picture->texture() : Glib::RefPtr<Gdk::Texture>();
        // What `done` holds is let go of on the main thread.
        MainQueue::async([texture = std::move(texture), done = std::move(done)] { done(texture); });
    });
}

PicturePaintable::PicturePaintable(const ImageRef &picture)
    : Glib::ObjectBase("OrvellePicturePaintable"), Gdk::Paintable(), Glib::Object(), picture_(picture)
{
}

void PicturePaintable::madeTexture(const Glib::RefPtr<Gdk::Texture> &texture)
{
    texture_ = texture;
    made_ = true;
    invalidate_contents();
}

void PicturePaintable::snapshot_vfunc(const Glib::RefPtr<Gdk::Snapshot> &snapshot, double width,
                                      double height)
{
    if (texture_)
        texture_->snapshot(snapshot, width, height);
}

int PicturePaintable::get_intrinsic_width_vfunc() const
{
    return int(std::lround(picture_->width()));
}

int PicturePaintable::get_intrinsic_height_vfunc() const
{
    return int(std::lround(picture_->height()));
}

Gdk::Paintable::Flags PicturePaintable::get_flags_vfunc() const
{
    return Flags::STATIC_SIZE;
}

} // namespace Platform
