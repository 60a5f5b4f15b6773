#pragma once
// The main window, process-wide: set by the main window controller when its window has
// loaded, cleared (nullptr) when that controller goes away; none before. Alerts read it
// when they are requested. Readable from any thread; the window itself is main-thread only.

namespace Gtk {
class Window;
}

Gtk::Window *VDMainWindow();
void VDSetMainWindow(Gtk::Window *window);
