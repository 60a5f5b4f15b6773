#pragma once
// gtkmm's C++ wrappers for GTK's types, registered once per process. Loading images and
// making list items need no display, but do need the wrappers, also before (or without)
// the application object that normally registers them.

namespace Platform {

void ensureGtkmmWrappers();

} // namespace Platform
