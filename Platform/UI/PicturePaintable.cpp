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
    auto paintable = createAwaiting(int(std::lround(picture->width())), int(std::lround(picture->height())));
    paintable->showPicture(picture);
    return paintable;
}

Glib::RefPtr<PicturePaintable> PicturePaintable::createAwaiting(int width, int height)
{
    ensureGtkmmWrappers();
    return Glib::make_refptr_for_instance<PicturePaintable>(new PicturePaintable(width, height));
}

void PicturePaintable::showPicture(const ImageRef &picture)
{
    if (const auto texture = picture ? picture->textureAtHand() : Glib::RefPtr<Gdk::Texture>()) {
        madeTexture(texture);
        return;
    }
    // Held until made: the widgets hold the object itself, not a reference of ours.
    reference();
    auto self = Glib::make_refptr_for_instance<PicturePaintable>(this);
    makeTextureLater(picture, [self](const Glib::RefPtr<Gdk::Texture> &texture) { self->madeTexture(texture); });
}

void makeTextureLater(const ImageRef &picture, std::function<void(const Glib::RefPtr<Gdk::Texture> &)> done)
{
    pictureQueue().addOperation([picture, done = std::move(done)]() mutable {
        auto texture = picture ? picture->texture() : Glib::RefPtr<Gdk::Texture>();
        // What `done` holds is let go of on the main thread.
        MainQueue::async([texture = std::move(texture), done = std::move(done)] { done(texture); });
    });
}

PicturePaintable::PicturePaintable(int width, int height)
    : Glib::ObjectBase("OrvellePicturePaintable"), Gdk::Paintable(), Glib::Object(), width_(width), height_(height)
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
    return width_;
}

int PicturePaintable::get_intrinsic_height_vfunc() const
{
    return height_;
}

Gdk::Paintable::Flags PicturePaintable::get_flags_vfunc() const
{
    return Flags::STATIC_SIZE;
}

} // namespace Platform
