#pragma once
// What a person sees and does at the X server, from the benchmark's own process: pointer clicks
// sent through the XTest extension, and the moment the screen's pixels show something, told by
// the server's damage reports of the window (no busy polling of the screen).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace BenchWindow {

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct Colour {
    int red = 0, green = 0, blue = 0;
    bool near(const Colour &other, int tolerance = 3) const;
};

// Pixels of a few rectangles of a window, read in one pass.
class PixelGrab {
  public:
    PixelGrab(std::vector<std::vector<Colour>> areas, std::vector<Rect> rects)
        : areas_(std::move(areas)), rects_(std::move(rects))
    {
    }
    std::size_t count() const { return areas_.size(); }
    // The pixel at (x, y) inside the n-th rectangle.
    Colour at(std::size_t n, int x, int y) const
    {
        return areas_[n][std::size_t(y) * std::size_t(rects_[n].width) + std::size_t(x)];
    }
    const Rect &rect(std::size_t n) const { return rects_[n]; }

  private:
    std::vector<std::vector<Colour>> areas_;
    std::vector<Rect> rects_;
};

class ScreenWatch {
  public:
    // The display of $DISPLAY; without it (or without XTest) clicks answer nothing.
    static ScreenWatch &shared();

    // Moves the pointer to (x, y) of the window, rests there a moment as a hand does, and clicks
    // the first button: the time of the press (benchmark clock), or nothing.
    std::optional<double> click(unsigned long window, int x, int y);
    // Moves the pointer to (x, y) of the window.
    void pointTo(unsigned long window, int x, int y);

    // A drag as a hand makes it: the first button pressed at (x, fromY) of the window after a
    // rest there, the pointer moved to (x, toY) in even steps at a mouse's 125 reports a second
    // over `seconds`, then released. Answers the frames the window drew into `rects` meanwhile,
    // each at the X server's time of its drawing (benchmark clock), from the first move to the
    // frame that answered the last.
    struct Drag {
        double firstMove = 0;
        double lastMove = 0;
        std::vector<double> frames;
        int lateMoves = 0; // moves this process sent over two frames late (a busy machine)
        std::vector<double> moves; // when each move was sent
    };
    std::optional<Drag> drag(unsigned long window, int x, int fromY, int toY, double seconds,
                             const std::vector<Rect> &rects);

    // Waits until `shows` holds for the pixels of the window's rectangles `rects` answers (asked
    // again at each look), read again whenever the window's content changes: the time (benchmark clock) of the change that made it
    // hold (the X server's time of its damage report), or nothing after `seconds`.
    std::optional<double> awaitPixels(unsigned long window, const std::function<std::vector<Rect>()> &rects,
                                      const std::function<bool(const PixelGrab &)> &shows, double seconds);

    // Gives the window the keyboard, as a window manager does for the window a person clicks.
    void focus(unsigned long window);
    // Presses and releases the key of an X keysym name ("a", "Escape"): the time of the press.
    std::optional<double> key(const char *keysymName);
    // The window's answer to an act of input: the rectangles' pixels are read, `act` presses
    // (answering the time of its press), and the answer is the first and the last change of
    // those pixels after the press, once they have held still for `quiet` seconds and `shown`
    // finds nothing missing in what they show (it answers what is missing, or nothing); looked
    // at again after each further change or quiet spell until `seconds` have passed. Nothing
    // when the act failed or nothing changed. `changed` is called as each change is seen.
    struct Answer {
        double firstChange = 0;
        double lastChange = 0;
        bool settled = false; // held still showing the answer
        std::string missing;  // what `shown` last found missing
    };
    std::optional<Answer> answerTo(unsigned long window, const std::vector<Rect> &rects,
                                   const std::function<std::optional<double>()> &act, double quiet, double seconds,
                                   const std::function<void()> &changed = {},
                                   const std::function<std::string()> &shown = {});

    // The pixels of the window's rectangles now; nothing when it is not shown or one of them lies
    // outside it.
    std::optional<PixelGrab> grab(unsigned long window, const std::vector<Rect> &rects);

  private:
    ScreenWatch();
    ~ScreenWatch();
    // Waits up to that long for events and reads them all, handing each damage report's
    // rectangle and server time (milliseconds) to `seen`.
    void readDamage(long microseconds, const std::function<void(const Rect &, unsigned long)> &seen);
    // Waits up to that long for events and reads them all: the server's time of the last damage
    // report whose rectangle `counts` (any, when empty), or nothing.
    std::optional<unsigned long> awaitDamage(long microseconds, const std::function<bool(const Rect &)> &counts);
    double serverTimeToClock(unsigned long serverMilliseconds) const;

    struct X;
    X *x_ = nullptr;
};

} // namespace BenchWindow
