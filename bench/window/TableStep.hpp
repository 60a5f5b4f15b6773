#pragma once
// A person's act on My Games' table (a header or a category clicked, a key typed into the
// search field), timed from its input sent through the X server to the rows' whole area (every
// column of the rows in sight, their pictures included) holding still while it shows the answer:
// the rows the act asks for, told by the titles the client shows in them, each with its picture.
// An act whose answer never shows is a failure, told as such, not a time.

#include "bench/window/ScreenWatch.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace BenchWindow {

class ProbedProgram;

// The titles of the rows wholly in sight, top first.
using Titles = std::vector<std::string>;

// What the rows in sight are to show after an act, given what they showed before it: nothing
// when they show it, else what they miss.
using Expected = std::function<std::string(const Titles &before, const Titles &after)>;
// Other rows than before, or none (a sort, a category).
Expected anotherOrder();
// Only titles that hold the word, whatever their case (a search).
Expected titlesHolding(std::string word);
// These titles (a search cleared: the list back).
Expected titlesOf(Titles titles);

struct StepOutcome {
    std::optional<double> seconds; // from the press to the first frame that showed the answer whole
    double busy = 0;               // the client's main thread's processor time until then, in seconds
    std::string failure;           // why there is no time
};

// `act` sends the input and answers the time of its press; the rectangles `more` (the search
// field) are watched with the rows.
StepOutcome timeTableStep(ProbedProgram &app, unsigned long window, const std::string &step,
                          const std::vector<Rect> &more, const Expected &expected,
                          const std::function<std::optional<double>()> &act);

// The titles in sight now, or nothing when the window tells none.
std::optional<Titles> titlesInSight(ProbedProgram &app);

// The rows' whole area in the window, or nothing when the window shows no table.
std::optional<Rect> rowsArea(ProbedProgram &app);

} // namespace BenchWindow
