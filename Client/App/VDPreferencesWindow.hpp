#pragma once
// The preferences pane in a window of its own, for as long as the main window has no
// preferences view to show it in. One window for the process; showing it again brings it
// forward, scrolled to the top.

namespace Gtk {
class Window;
}

void VDShowPreferencesWindow(Gtk::Window *parent);
