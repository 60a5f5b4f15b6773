#pragma once
// A picture whose texture comes later: it draws nothing at its size until given the texture,
// then the texture, and whatever shows it draws again. An alert's or a sheet's icon is shown
// at once, before a picture still being fetched has arrived.
// Main thread.

#include <gdkmm/paintable.h>
#include <gdkmm/texture.h>

namespace Platform {

Glib::RefPtr<Gdk::Paintable> pendingPaintable(int width, int height);
// Draws the texture from now on, scaled into the paintable's size; nothing for a paintable
// not made by pendingPaintable.
void showPendingTexture(const Glib::RefPtr<Gdk::Paintable> &pending, const Glib::RefPtr<Gdk::Texture> &texture);

} // namespace Platform
