/*
 * Runs gtkmm's internal initialisation once; concurrent first callers wait until it finishes.
 */
#include "Platform/UI/GtkmmWrappers.hpp"

#include <gtkmm/init.h>
#include <mutex>

namespace Platform {

void ensureGtkmmWrappers()
{
    static std::once_flag once;
    std::call_once(once, [] { Gtk::init_gtkmm_internals(); });
}

} // namespace Platform
