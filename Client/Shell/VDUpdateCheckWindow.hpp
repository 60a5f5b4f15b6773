#pragma once
// The small window that answers a "Check for Updates" the user asked for when there is
// nothing to install: up to date, or what made the check fail. One at a time, modal to the
// main window; its OK, Escape, Ctrl+W and the window manager's close close it, Ctrl+Q closes it
// and quits.

#include <string>

namespace Gtk {
class Window;
}

namespace VDUpdateCheckWindow {

// The texts of one answer.
struct Answer {
    std::string title;
    std::string message;
};

Answer upToDate(const std::string &applicationName, const std::string &version);
Answer failed(const std::string &reason);

// Shows the answer over parent (the main window when null), replacing one still shown.
void show(const Answer &answer, Gtk::Window *parent = nullptr);
// The window shown now, or nullptr (tests).
Gtk::Window *shownWindow();

} // namespace VDUpdateCheckWindow
