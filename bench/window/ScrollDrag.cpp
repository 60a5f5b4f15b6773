#include "bench/window/ScrollDrag.hpp"

#include "bench/window/ProbedProgram.hpp"
#include "bench/window/ProcessFamily.hpp"
#include "bench/window/ScreenWatch.hpp"
#include "bench/window/TableStep.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

namespace BenchWindow {

namespace {

constexpr double frameTime = 1.0 / 60;

struct Bar {
    unsigned long window = 0;
    Rect slider, trough;
    double value = 0, upper = 0, page = 0;
    double lastChange = 0; // when the scroll last moved, on the benchmark's clock
    // Where the list shows its first rows, or its last.
    bool atTop() const { return value <= 0.5; }
    bool atBottom() const { return value >= upper - page - 0.5; }
};

std::optional<Bar> locateSlider(ProbedProgram &app)
{
    app.send("locate-slider");
    const auto at = app.await("slider", 10);
    if (!at || at->values.size() < 13)
        return std::nullopt;
    const auto value = [&at](std::size_t n) { return std::atoi(at->values[n].c_str()); };
    const auto real = [&at](std::size_t n) { return std::strtod(at->values[n].c_str(), nullptr); };
    return Bar{std::strtoul(at->values[0].c_str(), nullptr, 0),
               {value(1), value(2), value(3), value(4)},
               {value(5), value(6), value(7), value(8)},
               real(9),
               real(10),
               real(11),
               real(12)};
}

double mainThreadMs(const ProbedProgram &app)
{
    return double(ProcessFamily::threadNanoseconds(app.pid(), app.pid())) / 1e6;
}

} // namespace

std::optional<ScrollFigures> dragScrollBar(ProbedProgram &app, bool down, double seconds)
{
    const char *way = down ? "down" : "up";
    const auto area = rowsArea(app);
    auto bar = locateSlider(app);
    if (!area || !bar) {
        std::fprintf(stderr, "bench_window: scroll %s: no table or scroll bar\n", way);
        return std::nullopt;
    }
    // The pointer brought onto the slider shows the scroll bar laid over the table, as wide as it
    // grows under the pointer.
    ScreenWatch::shared().pointTo(bar->window, bar->slider.x + bar->slider.width / 2,
                                  bar->slider.y + bar->slider.height / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bar = locateSlider(app);
    if (!bar || (down ? !bar->atTop() : !bar->atBottom())) {
        std::fprintf(stderr, "bench_window: scroll %s: the list was not at its %s\n", way,
                     down ? "top" : "bottom");
        return std::nullopt;
    }
    const int x = bar->slider.x + bar->slider.width / 2;
    const int fromY = bar->slider.y + bar->slider.height / 2;
    // To where the slider shows the list's other end, the slider's margins in the trough being
    // the same at both: a move past it would draw nothing, and read as frames dropped.
    const int before = bar->slider.y - bar->trough.y;
    const int after = bar->trough.y + bar->trough.height - bar->slider.y - bar->slider.height;
    const int travel = std::abs(after - before) + 1;
    const int toY = down ? fromY + travel : fromY - travel;
    const double busyBefore = mainThreadMs(app);
    auto drag = ScreenWatch::shared().drag(bar->window, x, fromY, toY, seconds, {*area});
    const double busy = mainThreadMs(app) - busyBefore;
    if (!drag || drag->frames.size() < 2) {
        std::fprintf(stderr, "bench_window: scroll %s: the rows were not drawn as the slider moved\n", way);
        return std::nullopt;
    }
    // The drag went through the whole list.
    const auto end = locateSlider(app);
    if (!end || (down ? !end->atBottom() : !end->atTop()))
        std::fprintf(stderr, "bench_window: scroll %s: the list stopped short of its end\n", way);
    // Moves past the list's end move the slider but draw no row: the frames counted end with
    // the one that answered the last move that scrolled the list, not with a later change of
    // the rows (their pictures, made once the view is still).
    if (end && end->lastChange > 0 && end->lastChange < drag->lastMove) {
        const auto scrolled = std::find_if(drag->moves.rbegin(), drag->moves.rend(),
                                           [&](double sent) { return sent <= end->lastChange; });
        if (scrolled != drag->moves.rend()) {
            const auto answer = std::find_if(drag->frames.begin(), drag->frames.end(),
                                             [&](double at) { return at > *scrolled; });
            if (answer != drag->frames.end())
                drag->frames.erase(std::next(answer), drag->frames.end());
            drag->lastMove = *scrolled;
        }
    }
    if (std::getenv("ORVELLE_BENCH_DEBUG"))
        std::fprintf(stderr, "bench_window: scroll %s: moves from %.3f to %.3f, %zu frames\n", way, drag->firstMove,
                     drag->lastMove, drag->frames.size());
    if (drag->lateMoves > 0)
        std::fprintf(stderr,
                     "bench_window: scroll %s: %d of the pointer's moves were sent late (a busy machine)\n",
                     way, drag->lateMoves);
    ScrollFigures figures;
    double dropped = 0, due = 0;
    for (std::size_t i = 1; i < drag->frames.size(); ++i) {
        const double gap = drag->frames[i] - drag->frames[i - 1];
        const double frames = std::max(1.0, std::round(gap / frameTime));
        due += frames;
        dropped += frames - 1;
        figures.longestMs = std::max(figures.longestMs, gap * 1000);
        if (gap > 1.5 * frameTime && std::getenv("ORVELLE_BENCH_DEBUG")) {
            // The pointer's moves between the two frames: a hand that paused draws nothing new.
            int moves = 0;
            double widest = 0, last = drag->frames[i - 1];
            for (double sent : drag->moves)
                if (sent > drag->frames[i - 1] && sent <= drag->frames[i]) {
                    ++moves;
                    widest = std::max(widest, sent - last);
                    last = sent;
                }
            std::fprintf(stderr,
                         "bench_window: scroll %s: a frame %.1f ms after the last, %.2f s into the drag; %d moves "
                         "sent between, the widest gap %.1f ms\n",
                         way, gap * 1000, drag->frames[i] - drag->firstMove, moves, widest * 1000);
        }
    }
    figures.frames = double(drag->frames.size());
    figures.droppedShare = 100 * dropped / due;
    figures.busyMs = busy / figures.frames;
    return figures;
}

} // namespace BenchWindow
