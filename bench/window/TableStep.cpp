/*
 * Times one act of input on the table, from its press to the last change of the pixels, and says
 * whether the rows then show what the act asked for. The step reads the rows' area and titles
 * first, then has ScreenWatch send the act and watch the pixels. Once these hold still, the probe
 * is asked for the rows again and an Expected compares their titles with the earlier ones. The
 * titles come from the program's widgets, the pictures from the screen's pixels. Each check
 * answers an empty string for success, else the words that become the step's failure.
 */
#include "bench/window/TableStep.hpp"

#include "bench/window/BenchLibrary.hpp"
#include "bench/window/ProbedProgram.hpp"
#include "bench/window/ProcessFamily.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <glib.h>
#include <utility>

namespace BenchWindow {

namespace {

constexpr double answerTimeout = 30; // seconds for the screen to show the answer
// This wait only confirms the end: the time reported stops at the last change, so it is not part
// of the figure.
constexpr double settledAfter = 0.5; // seconds of still pixels before what they show is read

std::string lowerCase(std::string text)
{
    // The cast matters: std::tolower is undefined for a negative char, which bytes above 127 are
    // where char is signed.
    for (char &c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Both lists run in step: the n-th picture cell belongs to the n-th title.
struct RowsShown {
    Titles titles;
    std::vector<Rect> pictures;
};

std::optional<RowsShown> rowsShown(ProbedProgram &app)
{
    app.send("rows");
    const auto rows = app.await("rows", 10);
    if (!rows)
        return std::nullopt;
    RowsShown shown;
    // Five values make a row: x, y, width, height, title. A group cut short at the end is left
    // out: of 12 values, the rows at 0 and 5 are read and the last two dropped.
    for (std::size_t i = 0; i + 4 < rows->values.size(); i += 5) {
        const auto &value = [&rows, i](std::size_t n) -> const std::string & { return rows->values[i + n]; };
        shown.pictures.push_back({std::atoi(value(0).c_str()), std::atoi(value(1).c_str()),
                                  std::atoi(value(2).c_str()), std::atoi(value(3).c_str())});
        // The two characters skipped are the "t:" the probe puts before each title, so a row
        // without one still sends a fifth value. A title that cannot be unescaped gives null and
        // is kept as empty.
        gchar *title = g_uri_unescape_string(value(4).c_str() + 2, nullptr);
        shown.titles.emplace_back(title ? title : "");
        g_free(title);
    }
    return shown;
}

// What the rows in sight miss of the answer: their titles as expected, and every picture.
std::string missingFrom(ProbedProgram &app, unsigned long window, const Titles &before,
                        const Expected &expected)
{
    const auto rows = rowsShown(app);
    if (!rows)
        return "the window told no rows";
    // Asked before the expectation, since blank titles differ from the earlier ones and would pass
    // as another order.
    if (std::any_of(rows->titles.begin(), rows->titles.end(), [](const std::string &t) { return t.empty(); }))
        return "a row in sight shows no title";
    if (std::string missing = expected(before, rows->titles); !missing.empty())
        return missing;
    std::vector<Rect> middles;
    // A square of 16 pixels about the cell's centre: a cell at x 100, 60 wide, is read from 100 +
    // 30 - 8 = 122 through 137.
    for (const Rect &cell : rows->pictures)
        middles.push_back({cell.x + cell.width / 2 - 8, cell.y + cell.height / 2 - 8, 16, 16});
    // With no rows there are no pictures to ask for, and the expectation has already accepted the
    // empty list.
    if (middles.empty())
        return {};
    const auto pixels = ScreenWatch::shared().grab(window, middles);
    return pixels && showsArt(*pixels) ? std::string() : "a row in sight shows no picture";
}

// On Linux the main thread's id is the process id, hence the pid given twice.
double mainThreadSeconds(const ProbedProgram &app)
{
    return double(ProcessFamily::threadNanoseconds(app.pid(), app.pid())) / 1e9;
}

} // namespace

// Order counts in the comparison, so the same titles rearranged pass, while an act that leaves the
// rows in sight as they were is told as a failure.
Expected anotherOrder()
{
    // No rows is another list too (a category the library has nothing in).
    return [](const Titles &before, const Titles &after) -> std::string {
        return after == before ? "the same rows as before" : "";
    };
}

// An empty list passes too: no title in it lacks the word.
Expected titlesHolding(std::string word)
{
    return [word = lowerCase(std::move(word))](const Titles &, const Titles &after) -> std::string {
        for (const auto &title : after)
            if (lowerCase(title).find(word) == std::string::npos)
                return "a title without \"" + word + "\": " + title;
        return {};
    };
}

Expected titlesOf(Titles titles)
{
    return [titles = std::move(titles)](const Titles &, const Titles &after) -> std::string {
        if (after == titles)
            return {};
        return "other rows than " + (titles.empty() ? std::string("none") : "\"" + titles.front() + "\"...") +
               " (" + (after.empty() ? std::string("none") : "\"" + after.front() + "\"...") + ")";
    };
}

std::optional<Titles> titlesInSight(ProbedProgram &app)
{
    auto rows = rowsShown(app);
    return rows ? std::optional(std::move(rows->titles)) : std::nullopt;
}

std::optional<Rect> rowsArea(ProbedProgram &app)
{
    app.send("table-places");
    const auto places = app.await("tableplaces", 10);
    if (!places || places->values.size() < 4)
        return std::nullopt;
    return Rect{std::atoi(places->values[0].c_str()), std::atoi(places->values[1].c_str()),
                std::atoi(places->values[2].c_str()), std::atoi(places->values[3].c_str())};
}

StepOutcome timeTableStep(ProbedProgram &app, unsigned long window, const std::string &step,
                          const std::vector<Rect> &more, const Expected &expected,
                          const std::function<std::optional<double>()> &act)
{
    StepOutcome outcome;
    const auto area = rowsArea(app);
    const auto before = titlesInSight(app);
    if (!area || !before) {
        outcome.failure = "the window shows no table";
    } else {
        std::vector<Rect> rects{*area};
        rects.insert(rects.end(), more.begin(), more.end());
        // Kept outside the call because answerTo gives nothing both when the act failed and when
        // no pixel changed; an empty press tells the first from the second.
        std::optional<double> pressed;
        double busyBefore = 0, busyAtChange = 0;
        const auto answer = ScreenWatch::shared().answerTo(
            window, rects,
            [&] {
                // Read just before the act, so the processor time spent on the probe's earlier
                // questions stays out of the figure.
                busyBefore = mainThreadSeconds(app);
                return pressed = act();
            },
            settledAfter, answerTimeout, [&] { busyAtChange = mainThreadSeconds(app); },
            [&] { return missingFrom(app, window, *before, expected); });
        if (!pressed)
            outcome.failure = "the input could not be sent";
        else if (!answer)
            outcome.failure = "nothing in the rows changed";
        else if (!answer->settled)
            outcome.failure = answer->missing.empty() ? "the rows never held still" : answer->missing;
        else
            outcome.seconds = answer->lastChange - *pressed;
        if (answer && std::getenv("ORVELLE_BENCH_DEBUG"))
            std::fprintf(
                stderr,
                "bench_window: %s: pressed at %.3f, first change %.3f s, last %.3f s after it, main thread "
                "%.0f ms\n",
                step.c_str(), pressed.value_or(0), answer->firstChange - pressed.value_or(0),
                answer->lastChange - pressed.value_or(0), (busyAtChange - busyBefore) * 1000);
        // The reading is overwritten at each change seen, so the last one stands and the quiet
        // spell after it is not counted.
        outcome.busy = busyAtChange - busyBefore;
    }
    if (!outcome.failure.empty())
        std::fprintf(stderr, "bench_window: %s failed: %s\n", step.c_str(), outcome.failure.c_str());
    return outcome;
}

} // namespace BenchWindow
