#pragma once
// Watches a click on a window as it happens, for a failure's message: the widget under each
// press and release and whether it is the one aimed at, the click count GTK gave them, and a
// press whose gestures were dropped before its release (with the main loop's source that did
// it and the gestures that still held the press).

#include <gtk/gtk.h>

#include <string>

namespace OrvelleTest {

class ClickWitness {
  public:
    // target: the widget aimed at; the watch is on its window (or popover).
    explicit ClickWitness(GtkWidget *target);
    ~ClickWitness();
    ClickWitness(const ClickWitness &) = delete;
    ClickWitness &operator=(const ClickWitness &) = delete;

    // Releases the window has taken in.
    int releases() const { return releases_; }
    const std::string &story() const { return story_; }

  private:
    void tell(const char *what, GdkEvent *event);
    std::string holders() const;

    GtkWidget *target_;
    GtkWidget *native_;
    GtkEventController *events_;
    GtkGesture *clicks_;
    int releases_ = 0;
    double pressX_ = 0, pressY_ = 0;
    std::string story_;
};

// Counts the button presses GDK takes in on any surface of the process while it lives: an
// alert above the window takes a press the window never sees, and a press outside an open
// popover only closes it (GDK keeps such a press to itself: the popover's going counts).
class PressesTakenIn {
  public:
    PressesTakenIn();
    ~PressesTakenIn();
    PressesTakenIn(const PressesTakenIn &) = delete;
    PressesTakenIn &operator=(const PressesTakenIn &) = delete;
    int count() const { return count_; }

  private:
    guint eventSignal_, unmapSignal_;
    gulong eventHook_, unmapHook_;
    int count_ = 0;
};

} // namespace OrvelleTest
