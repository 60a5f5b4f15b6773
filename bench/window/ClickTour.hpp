#pragma once
// The clicks and keys a person uses on My Games, each timed from the input sent through the X
// server (XTest) to the rows' whole area showing the answer, held still (TableStep.hpp): My Games
// clicked as soon as the store page shows, a column clicked half a second after My Games first
// shows (the library's work after its load still going on), every column in each direction once
// the client is at rest, the categories Purchases, Demos and a custom one and back to All Games,
// and a search word typed key by key, then cleared with Escape. A start of the client of its
// own, so that the window benchmark's other figures see none of it.

#include "bench/window/TableStep.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace BenchWindow {

struct ClickTourFigures {
    struct Step {
        std::string name;
        std::string goal;
        std::vector<double> seconds; // one a start
        // The client's main thread's processor time from the press until their last change
        // was seen, in seconds: less bound to the machine's other work than the time itself.
        std::vector<double> busy;
        int failures = 0; // starts whose answer never showed
    };
    // In the order the tour takes them.
    std::vector<Step> steps;
    void add(const std::string &name, const std::string &goal, const StepOutcome &outcome);
};

// One start of the built client `bundle` on the library in `home` through the tour; `word` is
// the search typed, in lower case. `everyColumnOrders`: every column gives the library's records
// an order of their own (a realistic library's do; a plain one's share one status and no size,
// and those two columns, which turned around keep the order they give, are not clicked).
void runClickTour(const std::filesystem::path &work, const std::filesystem::path &home, const std::string &bundle,
                  const std::string &store, const std::string &word, bool everyColumnOrders,
                  ClickTourFigures &figures);

// A column per library (the median and the slowest start), each step beside its goal.
void printClickTourTable(const std::vector<std::string> &libraries, const std::vector<ClickTourFigures> &figures);

} // namespace BenchWindow
