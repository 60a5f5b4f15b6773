#pragma once
// A window drawn in software draws each frame into a picture of its changed part (several MiB
// for a table), taken from the heap and freed once shown. When what the program allocated
// since the last large frame (a sort's tables, say) used up the heap's free top, the picture
// takes pages the system never handed over before, and the frame waits on hundreds of page
// faults: a third of a table's frame after a click. This keeps two window-sized pictures' worth
// of the heap's pages faulted in: when the main loop is idle after a frame of the window holding
// the widget it follows, at most every tenth of a second while frames go on (a click often
// comes while the last one's frames still run), and once a moving view is still. Only where the
// window draws in software.
// Main thread only.

#include <gtkmm/widget.h>

#include <chrono>

namespace Platform {

class FrameMemoryWarmer {
  public:
    explicit FrameMemoryWarmer(Gtk::Widget &widget);
    ~FrameMemoryWarmer();
    FrameMemoryWarmer(const FrameMemoryWarmer &) = delete;
    FrameMemoryWarmer &operator=(const FrameMemoryWarmer &) = delete;

    // The least time between two warmings.
    static constexpr std::chrono::milliseconds interval{100};

  private:
    void follow();
    void unfollow();
    void painted();
    static int whenDue(void *self);
    void warm();

    Gtk::Widget &widget_;
    struct _GdkFrameClock *clock_ = nullptr;
    unsigned long paintHandler_ = 0;
    unsigned timeout_ = 0;
    std::chrono::steady_clock::time_point lastWarm_;
    sigc::connection realized_, unrealized_;
};

} // namespace Platform
