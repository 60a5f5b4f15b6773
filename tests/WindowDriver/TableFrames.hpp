#pragma once
// What each frame of the My Games table shows a person: a check run after every frame the
// window paints, and the titles in sight.

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Gtk {
class Widget;
}

namespace OrvelleTest {

// Calls `check` after each frame the widget's window paints, while it lives.
class AfterEachFrame {
  public:
    AfterEachFrame(Gtk::Widget &widget, std::function<void()> check);
    ~AfterEachFrame() { stop(); }
    AfterEachFrame(const AfterEachFrame &) = delete;
    AfterEachFrame &operator=(const AfterEachFrame &) = delete;
    bool following() const { return handler_ != 0; }
    void stop();

  private:
    std::function<void()> check_;
    GdkFrameClock *clock_ = nullptr;
    gulong handler_ = 0;
};

// The titles a person sees in the table's scroll, top first, each with its height there: a
// row drawn transparent is not seen.
std::vector<std::pair<float, std::string>> titlesInSight(Gtk::Widget &scroll);
// The title cells under `root` that stand for a record, seen or not: the table's rows.
std::size_t titleCellsBound(Gtk::Widget &root);

} // namespace OrvelleTest
