#pragma once
// Real pointer input through the X server (xdotool) for tests that drive a program of their
// own: find its window by title, and click in it even while other windows overlap it.

#include <string>
#include <utility>

namespace XTestInput {

// Gives the process a display of its own first (see usePrivateXDisplay).
bool available();
// A visible window whose title matches the regular expression, or "".
std::string findVisibleWindow(const std::string &titlePattern);
// Width and height; zeros when the window is gone.
std::pair<int, int> windowSize(const std::string &window);
// Moves the window to a place of the caller's, raises it and clicks at (x, y) inside it.
void clickInWindow(const std::string &window, int placeX, int placeY, int x, int y);
// Typing and keys (as xdotool names them, "ctrl+q") go to the window with the keyboard focus.
void type(const std::string &text);
void key(const std::string &keys);
// The window manager's close of the window (its title bar's ×): WM_DELETE_WINDOW.
bool closeWindow(const std::string &window);

} // namespace XTestInput
