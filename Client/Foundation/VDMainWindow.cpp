/*
 * Keeps one process-wide window pointer in an atomic, without owning the window.
 */
#include "Client/Foundation/VDMainWindow.hpp"

#include <atomic>

namespace {

std::atomic<Gtk::Window *> mainWindow{nullptr};

} // namespace

Gtk::Window *VDMainWindow()
{
    return mainWindow.load();
}

void VDSetMainWindow(Gtk::Window *window)
{
    mainWindow.store(window);
}
