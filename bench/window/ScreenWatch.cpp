/*
 * Plays the user's hand on an X display through the XTEST extension and times what the screen does
 * in answer through the DAMAGE extension. Methods that press return the time of the press; drag,
 * awaitPixels and answerTo each create a damage object, read its events through readDamage, turn
 * the server's stamps into the clock of now() and destroy the object at the end. They share one
 * connection and one event queue, and readDamage empties that queue, so two waits must not run at
 * once. Pixels are read back from the server to decide whether a drawing counts.
 */
#include "bench/window/ScreenWatch.hpp"

#include "bench/window/Clock.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/select.h>
#include <thread>

namespace BenchWindow {

namespace {

// A window gone between two requests is no reason to end the benchmark.
int ignoreErrors(Display *, XErrorEvent *)
{
    // Xlib's default handler ends the process. With this one a failed request shows only in its
    // result, such as a null image, which the callers test.
    return 0;
}

int channel(unsigned long pixel, unsigned long mask)
{
    // Without a set bit the loop below would never end.
    if (!mask)
        return 0;
    int shift = 0;
    while (!((mask >> shift) & 1))
        ++shift;
    const unsigned long bits = mask >> shift;
    // Scales the channel to 0..255 whatever its width. For a 5-bit red with mask 0xF800, shift is
    // 11 and bits is 31, so a value of 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255.
    return int(((pixel >> shift) & bits) * 255 / bits);
}

} // namespace

bool Colour::near(const Colour &other, int tolerance) const
{
    return std::abs(red - other.red) <= tolerance && std::abs(green - other.green) <= tolerance &&
           std::abs(blue - other.blue) <= tolerance;
}

// libXtst is opened at run time: it comes with the X server's tools, its headers do not.
struct ScreenWatch::X {
    using MotionFunction = int (*)(Display *, int screen, int x, int y, unsigned long delay);
    using ButtonFunction = int (*)(Display *, unsigned int button, int isPress, unsigned long delay);
    Display *display = nullptr;
    void *xtest = nullptr;
    // The three function pointers stay null when the library or the symbol is missing; click,
    // pointTo, drag and key test for that before they act.
    MotionFunction motion = nullptr;
    ButtonFunction button = nullptr;
    ButtonFunction key = nullptr; // XTestFakeKeyEvent: a key code in place of the button
    // The server assigns extension event numbers at run time; this is the base to which
    // XDamageNotify is added.
    int damageEvent = 0;
    bool damage = false;
};

ScreenWatch &ScreenWatch::shared()
{
    static ScreenWatch watch;
    return watch;
}

ScreenWatch::ScreenWatch() : x_(new X)
{
    x_->display = XOpenDisplay(nullptr);
    if (!x_->display) {
        std::fprintf(stderr, "bench_window: no X display\n");
        return;
    }
    XSetErrorHandler(ignoreErrors);
    x_->xtest = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x_->xtest) {
        x_->motion = reinterpret_cast<X::MotionFunction>(dlsym(x_->xtest, "XTestFakeMotionEvent"));
        x_->button = reinterpret_cast<X::ButtonFunction>(dlsym(x_->xtest, "XTestFakeButtonEvent"));
        x_->key = reinterpret_cast<X::ButtonFunction>(dlsym(x_->xtest, "XTestFakeKeyEvent"));
    } else {
        std::fprintf(stderr, "bench_window: no libXtst.so.6 to click with\n");
    }
    int errorBase = 0;
    x_->damage = XDamageQueryExtension(x_->display, &x_->damageEvent, &errorBase);
    if (!x_->damage)
        std::fprintf(stderr, "bench_window: the X server has no DAMAGE extension to watch the screen with\n");
}

ScreenWatch::~ScreenWatch()
{
    if (x_->display)
        XCloseDisplay(x_->display);
    delete x_;
}

std::optional<double> ScreenWatch::click(unsigned long window, int x, int y)
{
    if (!x_->display || !x_->motion || !x_->button)
        return std::nullopt;
    pointTo(window, x, y);
    // A hand rests on its target a moment before it presses: the frame that answers the
    // pointer's arrival (hover) is drawn by then, not still under way at the press.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    // Taken before the request goes out, so that the answer's time cannot precede it.
    const double pressed = now();
    x_->button(x_->display, 1, True, 0);
    x_->button(x_->display, 1, False, 0);
    XSync(x_->display, False);
    return pressed;
}

void ScreenWatch::pointTo(unsigned long window, int x, int y)
{
    if (!x_->display || !x_->motion)
        return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // XTEST moves the pointer in root window coordinates, so the point is translated from the
    // window's own. The -1 below keeps the screen the pointer is on.
    XTranslateCoordinates(x_->display, window, DefaultRootWindow(x_->display), x, y, &rootX, &rootY, &child);
    x_->motion(x_->display, -1, rootX, rootY, 0);
    XSync(x_->display, False);
}

std::optional<ScreenWatch::Drag> ScreenWatch::drag(unsigned long window, int x, int fromY, int toY, double seconds,
                                                    const std::vector<Rect> &rects)
{
    if (!x_->display || !x_->motion || !x_->button || !x_->damage)
        return std::nullopt;
    constexpr double moveEvery = 0.008;  // a mouse's 125 reports a second
    constexpr double frameTime = 1.0 / 60;
    // Tells whether two rectangles overlap. Edges that merely meet do not count: an area at x 0 of
    // width 10 misses one starting at x 10.
    const auto touches = [&rects](const Rect &area) {
        return std::any_of(rects.begin(), rects.end(), [&area](const Rect &rect) {
            return area.x < rect.x + rect.width && rect.x < area.x + area.width && area.y < rect.y + rect.height &&
                   rect.y < area.y + area.height;
        });
    };
    pointTo(window, x, fromY);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Damage damage = XDamageCreate(x_->display, window, XDamageReportRawRectangles);
    x_->button(x_->display, 1, True, 0);
    XSync(x_->display, False);
    // The press drawn (the slider's pressed look) before the hand moves.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Drag drag;
    std::vector<double> drawn;
    const auto readUntil = [&](double time) {
        // The body runs at least once, even when the time has passed, so events are still drained
        // when the moves run late.
        do {
            const long wait = std::max(0L, long((time - now()) * 1e6));
            readDamage(wait, [&](const Rect &area, unsigned long stamp) {
                if (touches(area))
                    drawn.push_back(serverTimeToClock(stamp));
            });
            XDamageSubtract(x_->display, damage, None, None);
        } while (now() < time);
    };
    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(x_->display, window, DefaultRootWindow(x_->display), x, fromY, &rootX, &rootY, &child);
    // The count is rounded and never below one: 1 second at 8 ms gives 125 moves.
    const int moves = std::max(1, int(seconds / moveEvery + 0.5));
    const double start = now();
    for (int i = 1; i <= moves; ++i) {
        // Due times are counted from the start, not from the previous move, so one late move does
        // not push back all those after it.
        const double due = start + (i - 1) * moveEvery;
        readUntil(due);
        const double sent = now();
        // A move counts as late when it goes out more than two frames, about 33 ms, after it was
        // due.
        drag.lateMoves += sent - due > 2 * frameTime;
        // Each position is computed from the whole distance, so rounding does not add up and the
        // last move lands exactly on toY. From 100 to 200 in 125 moves, the first goes to 101.
        x_->motion(x_->display, -1, rootX, rootY + int(std::lround(double(toY - fromY) * i / moves)), 0);
        XFlush(x_->display);
        drag.moves.push_back(sent);
        if (i == 1)
            drag.firstMove = sent;
        drag.lastMove = sent;
    }
    // The button stays down while the last frames arrive, so what the release draws is not counted
    // with them.
    readUntil(now() + 0.3);
    x_->button(x_->display, 1, False, 0);
    XSync(x_->display, False);
    XDamageDestroy(x_->display, damage);
    XSync(x_->display, False);
    // One frame's drawing comes as several rectangles within a few milliseconds; the frames
    // counted run from the first move to the one that answered the last.
    std::sort(drawn.begin(), drawn.end());
    double previous = -1;
    for (double at : drawn) {
        // Each drawing is compared with the one just before it, not with the first of its frame.
        // Drawings at 100, 103, 107 and 118 ms have gaps of 3, 4 and 11 ms, so they make two
        // frames, at 100 and 118.
        const bool sameFrame = previous >= 0 && at - previous < 0.006;
        previous = at;
        if (sameFrame || at < drag.firstMove)
            continue;
        drag.frames.push_back(at);
        if (at > drag.lastMove)
            break;
    }
    return drag;
}

// All or nothing: if one rectangle can't be read, there is no grab, so the areas keep the order
// and number of the rectangles asked for.
std::optional<PixelGrab> ScreenWatch::grab(unsigned long window, const std::vector<Rect> &rects)
{
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x_->display, window, &attributes) || attributes.map_state != IsViewable)
        return std::nullopt;
    std::vector<std::vector<Colour>> areas;
    std::vector<Rect> clipped;
    for (Rect rect : rects) {
        // Overhang at the right and bottom is cut off: in a window 800 wide, a rectangle at x 780
        // of width 50 is read as 20 wide. A negative origin, or nothing left after the cut,
        // refuses the grab.
        rect.width = std::min(rect.width, attributes.width - rect.x);
        rect.height = std::min(rect.height, attributes.height - rect.y);
        if (rect.x < 0 || rect.y < 0 || rect.width <= 0 || rect.height <= 0)
            return std::nullopt;
        XImage *image = XGetImage(x_->display, window, rect.x, rect.y, unsigned(rect.width), unsigned(rect.height),
                                  AllPlanes, ZPixmap);
        if (!image)
            return std::nullopt;
        std::vector<Colour> pixels;
        pixels.reserve(std::size_t(rect.width) * std::size_t(rect.height));
        for (int y = 0; y < rect.height; ++y)
            for (int x = 0; x < rect.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                pixels.push_back({channel(pixel, image->red_mask), channel(pixel, image->green_mask),
                                  channel(pixel, image->blue_mask)});
            }
        XDestroyImage(image);
        areas.push_back(std::move(pixels));
        clipped.push_back(rect);
    }
    return PixelGrab(std::move(areas), std::move(clipped));
}

void ScreenWatch::readDamage(long microseconds, const std::function<void(const Rect &, unsigned long)> &seen)
{
    // Events Xlib has already taken from the socket no longer make it readable, so select would
    // wait in vain for them. XPending also flushes the requests still in the output buffer.
    if (!XPending(x_->display)) {
        const int fd = ConnectionNumber(x_->display);
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        timeval wait{microseconds / 1000000, microseconds % 1000000};
        select(fd + 1, &readable, nullptr, nullptr, &wait);
    }
    while (XPending(x_->display)) {
        XEvent event;
        XNextEvent(x_->display, &event);
        // Events of other kinds are taken off the queue and dropped here.
        if (event.type != x_->damageEvent + XDamageNotify)
            continue;
        const auto *notify = reinterpret_cast<XDamageNotifyEvent *>(&event);
        seen({notify->area.x, notify->area.y, notify->area.width, notify->area.height}, notify->timestamp);
    }
}

std::optional<unsigned long> ScreenWatch::awaitDamage(long microseconds,
                                                      const std::function<bool(const Rect &)> &counts)
{
    // Ends up as the stamp of the last drawing that counts; an empty function counts them all. A
    // single wait may end early on an event that does not count, so callers loop until their own
    // deadline.
    std::optional<unsigned long> stamp;
    readDamage(microseconds, [&](const Rect &area, unsigned long time) {
        if (!counts || counts(area))
            stamp = time;
    });
    return stamp;
}

double ScreenWatch::serverTimeToClock(unsigned long serverMilliseconds) const
{
    // The X server stamps its events from the same monotonic clock, in milliseconds that wrap
    // at 32 bits; a stamp that does not fit just before now is not trusted.
    const double at = now();
    const auto nowMilliseconds = std::uint32_t(std::uint64_t(at * 1000));
    // The unsigned subtraction carries over the wrap: with now at 5 and a stamp of 4294967290, the
    // difference is 11 ms. A stamp of 10244 read at 10.250 s is 6 ms behind and gives 10.244 s.
    const auto behind = std::int32_t(nowMilliseconds - std::uint32_t(serverMilliseconds));
    if (std::getenv("ORVELLE_BENCH_DEBUG"))
        std::fprintf(stderr, "bench_window: the damage came %d ms before it was read\n", behind);
    if (behind < 0 || behind > 5000)
        return at;
    return at - behind / 1000.0;
}

std::optional<double> ScreenWatch::awaitPixels(unsigned long window,
                                               const std::function<std::vector<Rect>()> &rects,
                                               const std::function<bool(const PixelGrab &)> &shows, double seconds)
{
    if (!x_->display || !x_->damage)
        return std::nullopt;
    // Created before the first look, so a drawing that falls between that look and the wait is
    // still reported.
    const Damage damage = XDamageCreate(x_->display, window, XDamageReportNonEmpty);
    XSync(x_->display, False);
    static const bool debug = std::getenv("ORVELLE_BENCH_DEBUG") != nullptr;
    const auto check = [&] {
        // The places are asked for again at each look, so they may move while the wait goes on.
        const auto asked = rects();
        const auto pixels = grab(window, asked);
        if (debug) {
            std::fprintf(stderr, "bench_window: look at %zu places:", asked.size());
            for (std::size_t n = 0; pixels && n < pixels->count(); ++n) {
                const Colour c = pixels->at(n, 0, 0);
                std::fprintf(stderr, " (%d,%d) #%02x%02x%02x", pixels->rect(n).x, pixels->rect(n).y, c.red, c.green,
                             c.blue);
            }
            std::fprintf(stderr, "%s\n", pixels ? "" : " nothing read");
        }
        return pixels && shows(*pixels);
    };
    std::optional<double> shown;
    // Pixels already there at the first look get the time of that look, since no drawing was seen
    // to stamp them.
    if (check())
        shown = now();
    const double deadline = now() + seconds;
    while (!shown && now() < deadline) {
        const auto stamp = awaitDamage(50000, {});
        if (!stamp)
            continue;
        // At this report level an event comes when the damaged region turns from empty to
        // non-empty. It is emptied before the look, so that a drawing made during the look raises
        // a new event.
        XDamageSubtract(x_->display, damage, None, None);
        if (check())
            shown = serverTimeToClock(*stamp);
    }
    XDamageDestroy(x_->display, damage);
    XSync(x_->display, False);
    return shown;
}

void ScreenWatch::focus(unsigned long window)
{
    if (!x_->display)
        return;
    XRaiseWindow(x_->display, window);
    // Key events go to the window that has the focus, so this has to come before key() for the
    // window to receive them.
    XSetInputFocus(x_->display, window, RevertToParent, CurrentTime);
    XSync(x_->display, False);
}

std::optional<double> ScreenWatch::key(const char *keysymName)
{
    if (!x_->display || !x_->key)
        return std::nullopt;
    const KeySym symbol = XStringToKeysym(keysymName);
    // A key code names a key, not a character: no modifier is pressed with it, so a capital
    // letter's name types the key unshifted.
    const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(x_->display, symbol);
    if (code == 0)
        return std::nullopt;
    const double pressed = now();
    x_->key(x_->display, code, True, 0);
    x_->key(x_->display, code, False, 0);
    XSync(x_->display, False);
    return pressed;
}

std::optional<ScreenWatch::Answer> ScreenWatch::answerTo(unsigned long window, const std::vector<Rect> &rects,
                                                          const std::function<std::optional<double>()> &act,
                                                          double quiet, double seconds,
                                                          const std::function<void()> &changed,
                                                          const std::function<std::string()> &shown)
{
    if (!x_->display || !x_->damage || rects.empty())
        return std::nullopt;
    // The rectangles' bytes as the server holds them: compared whole, not pixel by pixel.
    const auto bytesOf = [this, window, &rects]() -> std::optional<std::string> {
        std::string bytes;
        for (const Rect &rect : rects) {
            XImage *image = XGetImage(x_->display, window, rect.x, rect.y, unsigned(rect.width),
                                      unsigned(rect.height), AllPlanes, ZPixmap);
            if (!image)
                return std::nullopt;
            bytes.append(image->data, std::size_t(image->bytes_per_line) * std::size_t(image->height));
            XDestroyImage(image);
        }
        return bytes;
    };
    const auto touches = [&rects](const Rect &area) {
        return std::any_of(rects.begin(), rects.end(), [&area](const Rect &rect) {
            return area.x < rect.x + rect.width && rect.x < area.x + area.width && area.y < rect.y + rect.height &&
                   rect.y < area.y + area.height;
        });
    };
    // Every drawing reported, each with the rectangle it drew.
    const Damage damage = XDamageCreate(x_->display, window, XDamageReportRawRectangles);
    XSync(x_->display, False);
    // The look before the action is what later ones are compared with. If it can't be read, act is
    // not called.
    std::optional<std::string> drawn = bytesOf();
    std::optional<double> pressed = drawn ? act() : std::nullopt;
    std::optional<Answer> answer;
    double seenAt = 0; // when the last change was read (or what it shows looked at), on this clock
    const double deadline = now() + seconds;
    while (pressed && now() < deadline) {
        // With quiet at 0.5, a change read at 2.0 s is judged from 2.5 s on. If shown names
        // something missing, a further quiet spell must pass before it is asked again; when time
        // runs out, settled stays false.
        if (answer && now() - seenAt >= quiet) {
            answer->missing = shown ? shown() : std::string();
            if (answer->missing.empty()) {
                answer->settled = true;
                break;
            }
            seenAt = now();
        }
        const auto stamp = awaitDamage(20000, touches);
        if (!stamp)
            continue;
        XDamageSubtract(x_->display, damage, None, None);
        std::optional<std::string> bytes = bytesOf();
        // A redraw that leaves the same bytes is no change and does not restart the quiet spell.
        if (!bytes || bytes == drawn)
            continue;
        // Updated before the test on time, so a drawing from before the press becomes the new
        // state to compare with.
        drawn = std::move(bytes);
        const double at = serverTimeToClock(*stamp);
        // Drawn before the press: the pointer's arrival, not the answer.
        if (at < *pressed)
            continue;
        if (!answer)
            answer = Answer{at, at, false, {}};
        // Later changes move this time alone; the first change's time stays as it was set above.
        answer->lastChange = at;
        seenAt = now();
        if (changed)
            changed();
    }
    XDamageDestroy(x_->display, damage);
    XSync(x_->display, False);
    if (!answer && pressed)
        std::fprintf(stderr, "bench_window: nothing on screen answered within %.0f s\n", seconds);
    return answer;
}

} // namespace BenchWindow
