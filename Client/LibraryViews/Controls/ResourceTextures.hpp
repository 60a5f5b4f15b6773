#pragma once
// Resource images as textures for drawing, loaded once per name and kept for the process.
// A name the resources lack raises the damaged-application alert (once per name) and
// answers an empty texture. Main thread only.

#include <gdkmm/texture.h>
#include <string>

namespace ResourceTextures {

Glib::RefPtr<Gdk::Texture> named(const std::string &name);
// Size in points of the named image; 0 x 0 when missing.
std::pair<int, int> pointSize(const std::string &name);

} // namespace ResourceTextures
