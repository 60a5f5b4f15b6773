/*
 * Emits the button's "clicked" signal directly, so its handlers have run on return.
 */
#include "tests/WindowDriver/WidgetActions.hpp"

#include <gtkmm/button.h>

namespace OrvelleTest {

void click(Gtk::Button &button)
{
    g_signal_emit_by_name(button.gobj(), "clicked");
}

} // namespace OrvelleTest
