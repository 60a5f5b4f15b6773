#include "bench/window/ClickTour.hpp"

#include "bench/window/Clock.hpp"
#include "bench/window/ProbedProgram.hpp"
#include "bench/window/ProcessFamily.hpp"
#include "bench/window/ScreenWatch.hpp"
#include "bench/window/TableCells.hpp"
#include "bench/window/TableStep.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace BenchWindow {

namespace {

constexpr double stepTimeout = 30;       // seconds for the window to show
constexpr double firstClickAfter = 0.5;  // seconds after My Games first shows
constexpr double pointerRest = 0.15;     // ScreenWatch::click's rest before its press
// Past the toolkit's double-click time (400 ms): a quick second click on a header would be a
// double click, which the header does not take as a sort.
constexpr auto clickSpacing = std::chrono::milliseconds(600);

constexpr const char *clickGoal = "<= 0.050";
constexpr const char *listGoal = "<= 0.100";
constexpr const char *keyGoal = "<= 0.050";

std::vector<Rect> rowOf(const ProbedProgram::Located &located)
{
    if (located.row.size() != 4)
        return {};
    return {{located.row[0], located.row[1], located.row[2], located.row[3]}};
}

// A click on the label, timed to the rows showing another order or list.
void clickStep(ProbedProgram &app, unsigned long window, const std::string &label, const std::string &step,
               const char *goal, ClickTourFigures &figures)
{
    const auto at = app.locate("locate " + label);
    if (!at) {
        std::fprintf(stderr, "bench_window: %s: no %s to click\n", step.c_str(), label.c_str());
        return;
    }
    figures.add(step, goal, timeTableStep(app, window, step, {}, anotherOrder(), [&] {
                    return ScreenWatch::shared().click(at->window, at->x, at->y);
                }));
}

void columnSteps(ProbedProgram &app, unsigned long window, bool everyColumnOrders, ClickTourFigures &figures)
{
    // Each column clicked twice: ascending (a change of column), then turned around; Title
    // last, and once more, so that the list goes on by title. No record has a place of its own
    // in All Games: "#" orders by title both ways, and is clicked once, after another column.
    const std::pair<const char *, const char *> clicks[] = {
        {"Status", "ascending"},      {"Status", "descending"}, {"Genre", "ascending"},
        {"Genre", "descending"},      {"Size", "ascending"},    {"Size", "descending"},
        {"#", "ascending"},           {"Last Played", "ascending"}, {"Last Played", "descending"},
        {"Title", "ascending"},       {"Title", "descending"},  {"Title", "ascending again"}};
    for (const auto &[label, direction] : clicks) {
        // A click that cannot change the order shown has no answer to wait for.
        if (!everyColumnOrders && (label == std::string("Status") || label == std::string("Size")))
            continue;
        std::this_thread::sleep_for(clickSpacing);
        clickStep(app, window, label, std::string("column ") + label + ", " + direction, clickGoal, figures);
    }
}

void categorySteps(ProbedProgram &app, unsigned long window, ClickTourFigures &figures)
{
    for (const char *label : {"Purchases", "Demos", "Custom Category 1", "All Games"}) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        clickStep(app, window, label, std::string("category ") + label, listGoal, figures);
    }
}

void searchSteps(ProbedProgram &app, unsigned long window, const std::string &word, ClickTourFigures &figures)
{
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto field = app.locate("locate-search");
    if (!field)
        return;
    // Clicked into as a person does, the window manager giving the window the keyboard.
    ScreenWatch::shared().focus(field->window);
    ScreenWatch::shared().click(field->window, field->x, field->y);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The rows the search replaces, which Escape brings back.
    const auto before = titlesInSight(app);
    // Each key's answer is the field showing it and the rows that match the word so far.
    for (std::size_t i = 0; i < word.size(); ++i) {
        const std::string key(1, word[i]);
        const std::string step = i == 0 ? "search: first key" : "search: next key \"" + word.substr(0, i + 1) + "\"";
        figures.add(step, keyGoal,
                    timeTableStep(app, window, step, rowOf(*field), titlesHolding(word.substr(0, i + 1)),
                                  [&] { return ScreenWatch::shared().key(key.c_str()); }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    figures.add("search: Escape (the list back)", listGoal,
                timeTableStep(app, window, "search: Escape", rowOf(*field), titlesOf(before.value_or(Titles{})),
                              [] { return ScreenWatch::shared().key("Escape"); }));
}

} // namespace

void ClickTourFigures::add(const std::string &name, const std::string &goal, const StepOutcome &outcome)
{
    auto step = std::find_if(steps.begin(), steps.end(), [&name](const Step &s) { return s.name == name; });
    if (step == steps.end())
        step = steps.insert(steps.end(), Step{name, goal, {}, {}, 0});
    if (!outcome.seconds) {
        ++step->failures;
        return;
    }
    step->seconds.push_back(*outcome.seconds);
    step->busy.push_back(outcome.busy);
}

void runClickTour(const std::filesystem::path &work, const std::filesystem::path &home, const std::string &bundle,
                  const std::string &store, const std::string &word, bool everyColumnOrders,
                  ClickTourFigures &figures)
{
    // The search field's cursor still: its blinking would be a change of the pixels watched for
    // ten seconds after each key.
    std::filesystem::create_directories(home / "home/.config/gtk-4.0");
    std::ofstream(home / "home/.config/gtk-4.0/settings.ini") << "[Settings]\ngtk-cursor-blink=false\n";
    ProbedProgram app({bundle + "/Contents/MacOS/orvelle", "--store-url", store}, store, home, work, true);
    const ProcessFamily family(app.home(), app.pid(), "orvelle-helper");
    const OthersEndedAtExit othersEnded(family);
    const auto shown = app.await("window", stepTimeout * 4);
    if (!shown || shown->values.empty() || !app.await("home", stepTimeout * 4)) {
        std::fprintf(stderr, "bench_window: the click tour's client showed no store page\n");
        return;
    }
    const unsigned long window = std::strtoul(shown->values[0].c_str(), nullptr, 0);
    // Clicked once the page shows, as a person who came for the library does: the library may
    // still be loading, and My Games shows once it is in.
    app.send("await-mygames");
    if (!app.click("My Games"))
        return;
    const auto drawn = app.await("mygames", 60);
    if (!drawn) {
        std::fprintf(stderr, "bench_window: the click tour's My Games showed no rows\n");
        return;
    }
    // The press half a second after the first draw, while the library's own work goes on.
    const auto at = app.locate("locate Last Played");
    const double wait = drawn->time + firstClickAfter - pointerRest - now();
    if (wait > 0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    if (at)
        figures.add("Last Played 0.5 s after My Games shows", clickGoal,
                    timeTableStep(app, window, "Last Played 0.5 s after My Games", {}, anotherOrder(),
                                  [&] { return ScreenWatch::shared().click(at->window, at->x, at->y); }));
    app.send("await-still");
    if (!app.await("still", 240))
        std::fprintf(stderr, "bench_window: the click tour's client never came to rest\n");
    columnSteps(app, window, everyColumnOrders, figures);
    categorySteps(app, window, figures);
    searchSteps(app, window, word, figures);
    app.send("quit");
    app.awaitExit(now());
}

namespace {

// One of the tour's tables: each step's median and slowest start per library.
void printStepTable(const char *title, const std::vector<std::string> &libraries,
                    const std::vector<ClickTourFigures> &figures, std::vector<double> ClickTourFigures::Step::*values,
                    double scale, bool goals)
{
    // Every step any library took, in the order first met.
    std::vector<std::pair<std::string, std::string>> steps;
    for (const auto &library : figures)
        for (const auto &step : library.steps)
            if (std::none_of(steps.begin(), steps.end(), [&step](const auto &s) { return s.first == step.name; }))
                steps.emplace_back(step.name, step.goal);
    const auto width = [&libraries](std::size_t c) { return int(std::max<std::size_t>(15, libraries[c].size())); };
    std::printf("%-44s", title);
    for (std::size_t c = 0; c < libraries.size(); ++c)
        std::printf(" %*s", width(c), libraries[c].c_str());
    std::printf("%s\n%-44s", goals ? "  goal" : "", "");
    for (std::size_t c = 0; c < libraries.size(); ++c)
        std::printf(" %*s", width(c), "median slowest");
    std::printf("\n");
    for (const auto &[name, goal] : steps) {
        std::printf("%-44s", name.c_str());
        for (std::size_t c = 0; c < libraries.size(); ++c) {
            std::vector<double> found;
            int failures = 0;
            for (const auto &step : figures[c].steps)
                if (step.name == name) {
                    found = step.*values;
                    failures = step.failures;
                }
            for (double &value : found)
                value *= scale;
            const double slowest = found.empty() ? NAN : *std::max_element(found.begin(), found.end());
            // A start whose answer never showed has no time: the step failed.
            const std::string both =
                failures > 0 ? "failed " + std::to_string(failures) + "/" + std::to_string(failures + found.size())
                             : cell(median(found), scale == 1 ? "%.3f" : "%.0f") + " " +
                                   cell(slowest, scale == 1 ? "%.3f" : "%.0f");
            std::printf(" %*s", width(c), both.c_str());
        }
        std::printf("%s%s\n", goals ? "  " : "", goals ? goal.c_str() : "");
    }
}

} // namespace

void printClickTourTable(const std::vector<std::string> &libraries, const std::vector<ClickTourFigures> &figures)
{
    if (figures.empty())
        return;
    printStepTable("clicks and keys to the settled table (s)", libraries, figures, &ClickTourFigures::Step::seconds, 1,
                   true);
    printStepTable("  the client's main thread until then (ms)", libraries, figures, &ClickTourFigures::Step::busy,
                   1000, false);
}

} // namespace BenchWindow
