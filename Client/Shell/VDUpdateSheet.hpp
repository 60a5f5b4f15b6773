#pragma once
// The update sheet: a modal window on the main window with the controller's message and two
// buttons, "Install Update" (answer 1000) and "Not Now" or "Quit" (1001). Main thread.

#include "Client/Shell/VDUpdaterEnvironment.hpp"

#include <cstdint>
#include <functional>
#include <gtkmm/window.h>

namespace Gtk {
class Label;
class Button;
} // namespace Gtk

class VDUpdateSheet : public Gtk::Window {
  public:
    VDUpdateSheet();

    // Shows the texts on the parent (or alone without one); completion gets the answer once.
    void begin(const VDUpdateSheetText &text, Gtk::Window *parent,
               std::function<void(std::int64_t)> completion);
    void onUpdate() { end(1000); }
    void onIgnore() { end(1001); }

    std::string message() const;
    std::string secondButtonTitle() const;

  private:
    void end(std::int64_t answer);

    Gtk::Label *message_ = nullptr;
    Gtk::Button *ignoreButton_ = nullptr;
    std::function<void(std::int64_t)> completion_;
};
