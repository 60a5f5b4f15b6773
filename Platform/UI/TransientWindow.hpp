#pragma once
// A window that speaks for another (transient for it) going away: where it had the keyboard,
// the keyboard goes back to the window it spoke for. A window manager may do that; without
// one (or with one that does not) nothing else does, and the window left behind would take no
// keys, not even its shortcuts, until clicked.

namespace Gtk {
class Window;
}

namespace Platform {

void hideReturningKeyboard(Gtk::Window &window);

} // namespace Platform
