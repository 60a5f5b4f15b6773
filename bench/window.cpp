// The real window with a large library: the built client started as a person starts it, under
// the X display of the caller (scripts/bench runs it under Xvfb), beside a bare GTK 4 + WebKitGTK
// window loading the same store page, with a generated library of N archived games in a fresh
// home holding the settings an earlier start left (the agreement accepted), signed out. Prints
// per library:
//  - launch: the start to the first frame whose pixels show the store's page (read from the
//    screen), median and slowest start; the bare window and the empty library are started in
//    turn four times more in each run for their launch alone;
//  - memory once the start has settled: the client's resident memory, and the proportional
//    memory (PSS) of the client, its WebKit processes and the helper it starts, beside the bare
//    window's and its WebKit processes';
//  - My Games' first draw after a click on it; the pictures of the rows then in sight on the
//    screen; whether the titles in sight changed after that first draw; when the client came to
//    rest after the page;
//  - header clicks, once it is at rest: the first (Title, which the list is sorted by: turned
//    around), then a change of column each (Last Played, Title, Size), each timed to the rows'
//    whole area showing the new order (TableStep.hpp);
//  - the table's scroll bar dragged from top to bottom and back up (ScrollDrag.hpp: frames
//    dropped, the longest frame, the main thread's time a frame, each way), and quitting;
//  - after My Games (bench/window/AfterMyGames.hpp): when every thread of the client's family
//    came to rest, and the family's memory and processor time 90 s after the click, a
//    realistic library's beside the plain one's;
//  - for the largest and the realistic libraries, in a start of its own, the click tour
//    (ClickTour.hpp): a column clicked 0.5 s after My Games shows, every column each way,
//    categories, a search typed and cleared, each to the rows' whole area showing the answer.
// Each program is started once before the runs, uncounted (a first start after a build reads
// its files from the disk), and the client once more on each library: a person's library has
// been opened before, and a start leaves its records as it rewrote them and the client's pack of
// them, which the column's next start finds. Clicks go through the X server (XTest) and are timed from the press
// sent; the window is watched from inside by a small library preloaded into both programs
// (bench_window_probe) and from outside through the screen's pixels (the X server's damage
// reports).
//   bench_window [--runs R] [--sizes 0,10000,50000] [--realistic N] [--before BUNDLE] [--keep]
//                [--only signed-out|all-shown] [--library plain|realistic]
// The plain libraries are "Game 1xxxxx" titles with one small picture; the realistic one (N
// games, 50,000 unless given, 0 for none) has real-looking titles, a box shot and a badge of
// realistic size each at addresses of their own, and a share of installed games.
// --only runs the libraries with that one filter (and the empty one), --library only those of
// that kind, so that --keep keeps the events of a start of that kind, to line a profile up with.
// --before names another build's bundle (a copy of build/Orvelle.app kept from before a
// change): it then runs in turn with this build on every library, and its figures are
// printed in a column of their own beside this build's. ORVELLE_BENCH_APP names the bundle
// run as this build's (a copy, so that the build folder may change meanwhile).
// ORVELLE_BENCH_WINDOW_WRAP="heaptrack -o F" (or a perf command) runs the client under it.
// ORVELLE_BENCH_DEBUG=1 prints what it reads of the screen. ORVELLE_BENCH_LIBRARY_CACHE=FOLDER
// keeps the libraries written there for the next run.

#include "Platform/Storage/UserDefaults.hpp"
#include "bench/window/AfterMyGames.hpp"
#include "bench/window/BenchLibrary.hpp"
#include "bench/window/ClickTour.hpp"
#include "bench/window/ProbedProgram.hpp"
#include "bench/window/ProcessFamily.hpp"
#include "bench/window/ScreenWatch.hpp"
#include "bench/window/ScrollDrag.hpp"
#include "bench/window/TableCells.hpp"
#include "bench/window/TableStep.hpp"
#include "tools/standin-store/StandinCatalogue.hpp"
#include "tools/standin-store/StandinImages.hpp"
#include "tools/standin-store/StandinPopUps.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace BenchWindow;

namespace {

constexpr double stepTimeout = 120; // seconds
// Past the toolkit's double-click time (400 ms): a quick second click on a header would be
// a double click, which the header does not take as a sort.
constexpr auto clickSpacing = std::chrono::milliseconds(600);
// A figure of a start whose answer never showed: told as a failure, not a time.
constexpr double failed = NAN;
// Starts of the bare window and of the empty library for their launch, in each run.
constexpr int launchStarts = 5;

// ---- Figures ----------------------------------------------------------------------------

struct Figures {
    std::vector<double> launch, homeEventEarly, rss, familyPss, mainPss, webPss, helperPss, myGames, myGamesPress,
        pictures, topChanges, topLastChange, atRest, firstClick, lastPlayedClick, titleClick, sizeClick,
        scrollDownFrames, scrollDownDropped, scrollDownLongest, scrollDownBusy, scrollUpFrames, scrollUpDropped,
        scrollUpLongest, scrollUpBusy, peak, quit;
    AfterMyGames after;
};

// Home made from the template for one start: settings copied, the library hard-linked (an
// archive the client rewrites is replaced, not changed in place). Every start has the same
// home folder, so that the paths an earlier start wrote into the settings hold for the next.
fs::path freshHome(const fs::path &work, const fs::path &templateHome, const fs::path &library)
{
    const fs::path home = work / "home";
    fs::remove_all(home);
    fs::copy(templateHome, home, fs::copy_options::recursive);
    if (!library.empty()) {
        const fs::path products = home / "home/.local/share/OrvelleNet/Products";
        fs::create_directories(products);
        for (const auto &entry : fs::directory_iterator(library))
            fs::create_hard_link(entry.path(), products / entry.path().filename());
    }
    return home;
}

// What a person's start leaves for the next beside the settings: the library's records as the
// client rewrote them, and the client's pack of them. Set aside after each start of a column and
// put back for its next; the column's first start, not counted, links the library's files.
const fs::path keptProducts = "home/.local/share/OrvelleNet/Products";
const fs::path keptPack = "home/.cache/orvelle/Products.pack";

void setAsideLibrary(const fs::path &home, const fs::path &kept)
{
    fs::remove_all(kept);
    fs::create_directories(kept);
    std::error_code ignored;
    fs::rename(home / keptProducts, kept / "Products", ignored);
    fs::rename(home / keptPack, kept / "Products.pack", ignored);
}

void putBackLibrary(const fs::path &kept, const fs::path &home)
{
    fs::remove_all(home / keptProducts);
    fs::create_directories((home / keptProducts).parent_path());
    fs::create_directories((home / keptPack).parent_path());
    fs::rename(kept / "Products", home / keptProducts);
    std::error_code ignored;
    fs::rename(kept / "Products.pack", home / keptPack, ignored);
}

// The settings a start left (the agreement accepted, the version run, the install folder, the
// update check's time...) become the template's: each counted start is a person's start after
// an earlier one, not the first after the agreement. Only the settings: the web engine's cache
// and cookies stay out, as the bare window has none.
void keepSettings(const fs::path &home, const fs::path &templateHome)
{
    const fs::path settings = "home/.config";
    fs::remove_all(templateHome / settings);
    fs::copy(home / settings, templateHome / settings, fs::copy_options::recursive);
}

// The press time a "pressed" event carries; 0 when there was none.
double pressedAt(const std::optional<ProbeEvent> &event)
{
    return event && !event->values.empty() ? std::strtod(event->values[0].c_str(), nullptr) : 0;
}

std::vector<Rect> rectsOf(const std::vector<std::string> &values, std::size_t from)
{
    std::vector<Rect> rects;
    for (std::size_t i = from; i + 3 < values.size(); i += 4)
        rects.push_back({std::atoi(values[i].c_str()), std::atoi(values[i + 1].c_str()),
                         std::atoi(values[i + 2].c_str()), std::atoi(values[i + 3].c_str())});
    return rects;
}

// The store page's own colours where the web view shows it: its header at the top left, its
// background at the bottom left.
const Colour pageHeader{0x2c, 0x4a, 0x6e};
const Colour pageBackground{0xf4, 0xf1, 0xea};

// Launch: the start to the first frame whose pixels show the page. The web view's place is read
// again at each look (the window may still be laying out).
std::optional<double> awaitPageOnScreen(ProbedProgram &program, Figures &figures)
{
    const auto window = program.await("window", stepTimeout);
    if (!window || window->values.empty())
        return std::nullopt;
    const unsigned long xid = std::strtoul(window->values[0].c_str(), nullptr, 0);
    if (!program.await("webview", stepTimeout))
        return std::nullopt;
    const auto places = [&program] {
        std::vector<Rect> rects;
        const auto place = program.latest("webview");
        if (!place)
            return rects;
        const auto view = rectsOf(place->values, 0);
        if (view.empty() || view[0].width < 40 || view[0].height < 40)
            return rects;
        rects.push_back({view[0].x + 8, view[0].y + 8, 4, 4});
        rects.push_back({view[0].x + 8, view[0].y + view[0].height - 12, 4, 4});
        return rects;
    };
    const auto pageShown = [](const PixelGrab &pixels) {
        if (pixels.count() != 2)
            return false;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                if (!pixels.at(0, x, y).near(pageHeader) || !pixels.at(1, x, y).near(pageBackground))
                    return false;
        return true;
    };
    const auto shown = ScreenWatch::shared().awaitPixels(xid, places, pageShown, stepTimeout);
    if (!shown)
        return std::nullopt;
    figures.launch.push_back(*shown - program.started());
    // How long before the pixels the window's own frame after the load came.
    if (const auto home = program.await("home", 10))
        figures.homeEventEarly.push_back((*shown - home->time) * 1000);
    return xid;
}

void measureMemory(ProbedProgram &program, const std::string &helperName, Figures &figures)
{
    // Once the start's work has settled, with the helper up (it starts after the first page).
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const ProcessFamily family(program.home(), program.pid(), helperName);
    FamilyMemory memory = family.memory();
    for (int i = 0; !helperName.empty() && !memory.helperRunning && i < 80; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        memory = family.memory();
    }
    if (!helperName.empty() && !memory.helperRunning)
        std::fprintf(stderr, "bench_window: no helper running 10 s after the page\n");
    figures.rss.push_back(memory.mainRss);
    figures.familyPss.push_back(memory.total());
    figures.mainPss.push_back(memory.mainPss);
    figures.webPss.push_back(memory.webPss);
    figures.helperPss.push_back(memory.helperPss);
}

// Clicks a header once the window is past the double-click time: the seconds from the press
// sent to the first frame of the rows' whole area showing the new order, or a failure.
double clickHeader(ProbedProgram &app, unsigned long window, const std::string &label)
{
    std::this_thread::sleep_for(clickSpacing);
    const auto at = app.locate("locate " + label);
    if (!at)
        return failed;
    const auto outcome = timeTableStep(app, window, "header click on " + label, {}, anotherOrder(),
                                       [&] { return ScreenWatch::shared().click(at->window, at->x, at->y); });
    return outcome.seconds.value_or(failed);
}

void runClient(const fs::path &work, const fs::path &home, const std::string &bundle, const std::string &store,
               int count, Figures &figures)
{
    ProbedProgram app({bundle + "/Contents/MacOS/orvelle", "--store-url", store}, store, home, work, true);
    const ProcessFamily family(app.home(), app.pid(), "orvelle-helper");
    struct EndOthers {
        const ProcessFamily &family;
        ~EndOthers() { family.endOthers(); }
    } endOthers{family};
    const auto window = awaitPageOnScreen(app, figures);
    if (!window) {
        std::fprintf(stderr, "bench_window: the client showed no store page\n");
        return;
    }
    const double pageShown = app.started() + figures.launch.back();
    measureMemory(app, "orvelle-helper", figures);

    app.send(count > 0 ? "await-mygames" : "await-mygames-empty");
    AfterMyGamesWatch watch(family);
    const auto clickedMyGames = app.click("My Games");
    if (!clickedMyGames)
        return;
    const double clicked = *clickedMyGames;
    watch.clicked(clicked);
    if (std::getenv("ORVELLE_BENCH_DEBUG"))
        std::fprintf(stderr, "bench_window: started at %.3f, the page on screen at %.3f, My Games clicked at %.3f\n",
                     app.started(), pageShown, clicked);
    const auto pressed = app.await("pressed", 60);
    const auto drawn = app.await("mygames", 60);
    if (drawn) {
        figures.myGames.push_back(drawn->time - clicked);
        if (const double press = pressedAt(pressed); press > clicked)
            figures.myGamesPress.push_back(drawn->time - press);
    }
    if (count > 0 && drawn) {
        // The rows then in sight: when the screen shows each one's picture.
        app.send("image-cells");
        if (const auto cells = app.await("imagecells", 10); cells && !cells->values.empty()) {
            std::vector<Rect> middles;
            for (const Rect &cell : rectsOf(cells->values, 1))
                middles.push_back({cell.x + cell.width / 2 - 8, cell.y + cell.height / 2 - 8, 16, 16});
            if (const auto shown = ScreenWatch::shared().awaitPixels(
                    *window, [&middles] { return middles; }, showsArt, 60))
                figures.pictures.push_back(*shown - clicked);
            else
                std::fprintf(stderr, "bench_window: the rows in sight showed no pictures within 60 s\n");
        }
        // A large library is still being read when My Games first shows: its batches would
        // share the main thread with the sorts (and could pass for the sorted rows).
        app.send("await-still");
        if (const auto still = app.await("still", 240))
            figures.atRest.push_back(still->time - 1.0 - pageShown); // the second of quiet it waited
        else
            std::fprintf(stderr, "bench_window: the client never came to rest before the sorts\n");
        watch.awaitRest(figures.after);
        app.send("top-rows");
        if (const auto top = app.await("toprows", 10); top && top->values.size() >= 2) {
            const double changes = std::stod(top->values[0]);
            figures.topChanges.push_back(changes);
            figures.topLastChange.push_back(changes > 0 ? std::stod(top->values[1]) - drawn->time : 0);
        }
        // The first click turns the title order around; the others change the column.
        const std::pair<const char *, std::vector<double> Figures::*> clicks[] = {
            {"Title", &Figures::firstClick},
            {"Last Played", &Figures::lastPlayedClick},
            {"Title", &Figures::titleClick},
            {"Size", &Figures::sizeClick}};
        for (const auto &[label, values] : clicks)
            (figures.*values).push_back(clickHeader(app, *window, label));
        // Down the whole list and back up, with a person's pause between.
        for (const bool down : {true, false}) {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const auto scrolled = dragScrollBar(app, down);
            (figures.*(down ? &Figures::scrollDownFrames : &Figures::scrollUpFrames))
                .push_back(scrolled ? scrolled->frames : failed);
            (figures.*(down ? &Figures::scrollDownDropped : &Figures::scrollUpDropped))
                .push_back(scrolled ? scrolled->droppedShare : failed);
            (figures.*(down ? &Figures::scrollDownLongest : &Figures::scrollUpLongest))
                .push_back(scrolled ? scrolled->longestMs : failed);
            (figures.*(down ? &Figures::scrollDownBusy : &Figures::scrollUpBusy))
                .push_back(scrolled ? scrolled->busyMs : failed);
        }
        watch.readLater(figures.after);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::ifstream status("/proc/" + std::to_string(app.pid()) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0)
                figures.peak.push_back(std::strtod(line.c_str() + 6, nullptr) / 1024);
    }
    app.send("quit");
    if (const auto quit = app.awaitExit(now()))
        figures.quit.push_back(*quit);
}

// A start timed to the page on screen only, then quit. One start's launch varies by a tenth of a
// second on a shared machine, as much as the room the goal leaves the client over the bare window:
// the two are started in turn several times more, for their medians.
void launchOnly(const fs::path &work, const fs::path &home, const std::vector<std::string> &arguments,
                const std::string &store, bool client, Figures &figures)
{
    ProbedProgram program(arguments, store, home, work, client);
    const ProcessFamily family(program.home(), program.pid(), client ? "orvelle-helper" : "");
    struct EndOthers {
        const ProcessFamily &family;
        ~EndOthers() { family.endOthers(); }
    } endOthers{family};
    if (!awaitPageOnScreen(program, figures))
        std::fprintf(stderr, "bench_window: a launch showed no page\n");
    program.send("quit");
    program.awaitExit(now());
}

std::string bareWindowProgram()
{
    return (fs::read_symlink("/proc/self/exe").parent_path() / "window/bench_bare_window").string();
}

void runBare(const fs::path &work, const fs::path &home, const std::string &store, Figures &figures)
{
    ProbedProgram bare({bareWindowProgram(), store}, store, home, work);
    const ProcessFamily family(bare.home(), bare.pid(), "");
    struct EndOthers {
        const ProcessFamily &family;
        ~EndOthers() { family.endOthers(); }
    } endOthers{family};
    if (std::getenv("ORVELLE_BENCH_DEBUG"))
        std::fprintf(stderr, "bench_window: bare started at %.3f\n", bare.started());
    if (!awaitPageOnScreen(bare, figures)) {
        std::fprintf(stderr, "bench_window: the bare window showed no page\n");
        return;
    }
    measureMemory(bare, "", figures);
    bare.send("quit");
    if (const auto quit = bare.awaitExit(now()))
        figures.quit.push_back(*quit);
}

// The machine's load averages (1, 5 and 15 minutes), as uptime shows them.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Column {
    std::string name;
    std::string bundle;
    std::size_t kind;
};

void printTable(const std::vector<Column> &columns, const Figures &bare, const std::vector<Figures> &clients)
{
    std::printf("%-38s %10s", "", "bare");
    const auto width = [&columns](std::size_t c) { return std::max<int>(12, int(columns[c].name.size())); };
    for (std::size_t c = 0; c < columns.size(); ++c)
        std::printf(" %*s", width(c), columns[c].name.c_str());
    std::printf("  %s\n", "goal");
    const auto emptyOf = [&](std::size_t c) -> const Figures & {
        for (std::size_t e = 0; e < columns.size(); ++e)
            if (columns[e].kind == 0 && columns[e].bundle == columns[c].bundle)
                return clients[e];
        return clients.front();
    };
    using Values = std::vector<double> Figures::*;
    // How a row's second line compares a column with its reference.
    enum class Beside { Nothing, RatioToBare, OverBare, OverEmpty };
    enum class Statistic { Median, Slowest };
    struct Row {
        const char *name;
        Values values;
        const char *format;
        const char *goal;
        Beside beside = Beside::Nothing;
        const char *besideName = "";
        const char *besideGoal = "";
        Statistic statistic = Statistic::Median;
    };
    const std::vector<Row> rows{
        {"launch -> page on screen (s)", &Figures::launch, "%.2f", "", Beside::RatioToBare,
         "  empty library / bare window", "<= 1.20"},
        {"", &Figures::launch, "%.2f", "", Beside::OverEmpty, "  over the empty library (s)", "<= +0.50"},
        {"  slowest start (s)", &Figures::launch, "%.2f", "", Beside::OverEmpty, "  over the empty library (s)",
         "<= +0.50", Statistic::Slowest},
        {"  window's own frame before it (ms)", &Figures::homeEventEarly, "%.0f", ""},
        {"client RSS after the page (MiB)", &Figures::rss, "%.0f", "", Beside::OverBare,
         "  over the bare window (MiB)", "empty <= +40"},
        {"family PSS after the page (MiB)", &Figures::familyPss, "%.0f", "", Beside::OverBare,
         "  over the bare window (MiB)", "empty <= +60"},
        {"  the client's (MiB)", &Figures::mainPss, "%.0f", ""},
        {"  its web processes' (MiB)", &Figures::webPss, "%.0f", ""},
        {"  the helper's (MiB)", &Figures::helperPss, "%.0f", ""},
        {"client peak RSS (MiB)", &Figures::peak, "%.0f", ""},
        {"My Games first draw (s)", &Figures::myGames, "%.3f", "<= 0.100"},
        {"  from the press in the window (s)", &Figures::myGamesPress, "%.3f", "<= 0.100"},
        {"  titles in sight changed after it", &Figures::topChanges, "%.0f", "0"},
        {"    last change after the draw (s)", &Figures::topLastChange, "%.2f", "-"},
        {"  pictures of the rows in sight (s)", &Figures::pictures, "%.2f", "before the rest"},
        {"at rest after the page (s)", &Figures::atRest, "%.1f", ""},
        {"first header click: Title (s)", &Figures::firstClick, "%.3f", "<= 0.050"},
        {"column change: Last Played (s)", &Figures::lastPlayedClick, "%.3f", "<= 0.050"},
        {"column change: Title (s)", &Figures::titleClick, "%.3f", "<= 0.050"},
        {"column change: Size (s)", &Figures::sizeClick, "%.3f", "<= 0.050"},
        {"  slowest header click (s)", &Figures::lastPlayedClick, "%.3f", "<= 0.050", Beside::Nothing, "", "",
         Statistic::Slowest},
        {"scroll bar dragged down: frames", &Figures::scrollDownFrames, "%.0f", "3 s at 60 Hz"},
        {"  frames dropped (%)", &Figures::scrollDownDropped, "%.1f", "<= 5"},
        {"  worst start's dropped (%)", &Figures::scrollDownDropped, "%.1f", "<= 5", Beside::Nothing, "", "",
         Statistic::Slowest},
        {"  longest frame, worst start (ms)", &Figures::scrollDownLongest, "%.0f", "<= 50", Beside::Nothing, "", "",
         Statistic::Slowest},
        {"  main thread's time a frame (ms)", &Figures::scrollDownBusy, "%.1f", "16.7 a frame"},
        {"scroll bar dragged up: frames", &Figures::scrollUpFrames, "%.0f", "3 s at 60 Hz"},
        {"  frames dropped (%)", &Figures::scrollUpDropped, "%.1f", "<= 5"},
        {"  worst start's dropped (%)", &Figures::scrollUpDropped, "%.1f", "<= 5", Beside::Nothing, "", "",
         Statistic::Slowest},
        {"  longest frame, worst start (ms)", &Figures::scrollUpLongest, "%.0f", "<= 50", Beside::Nothing, "", "",
         Statistic::Slowest},
        {"  main thread's time a frame (ms)", &Figures::scrollUpBusy, "%.1f", "16.7 a frame"},
        {"quit -> process gone (s)", &Figures::quit, "%.2f", "<= 0.30"},
        {"  slowest quit (s)", &Figures::quit, "%.2f", "<= 0.30", Beside::Nothing, "", "", Statistic::Slowest},
    };
    // A row's figures over the starts; the slowest header click reads all four clicks'.
    const auto valuesOf = [](const Row &row, const Figures &figures) {
        if (row.statistic == Statistic::Slowest && row.values == &Figures::lastPlayedClick) {
            std::vector<double> all;
            for (Values values : {&Figures::firstClick, &Figures::lastPlayedClick, &Figures::titleClick,
                                  &Figures::sizeClick})
                all.insert(all.end(), (figures.*values).begin(), (figures.*values).end());
            return all;
        }
        return figures.*row.values;
    };
    // The starts that failed are left out of the figures, and told in their cell.
    const auto valueOf = [&valuesOf](const Row &row, const Figures &figures) {
        std::vector<double> values = valuesOf(row, figures);
        std::erase_if(values, [](double value) { return std::isnan(value); });
        return row.statistic == Statistic::Median ? median(values) : largest(values);
    };
    const auto cellOf = [&](const Row &row, const Figures &figures) {
        const std::vector<double> values = valuesOf(row, figures);
        const auto failures =
            std::count_if(values.begin(), values.end(), [](double value) { return std::isnan(value); });
        if (failures > 0)
            return "failed " + std::to_string(failures) + "/" + std::to_string(values.size());
        return cell(valueOf(row, figures), row.format);
    };
    for (const auto &row : rows) {
        if (*row.name) {
            std::printf("%-38s %10s", row.name, cellOf(row, bare).c_str());
            for (std::size_t c = 0; c < clients.size(); ++c)
                std::printf(" %*s", width(c), cellOf(row, clients[c]).c_str());
            std::printf("  %s\n", row.goal);
        }
        if (row.beside == Beside::Nothing)
            continue;
        std::printf("%-38s %10s", row.besideName, "");
        for (std::size_t c = 0; c < clients.size(); ++c) {
            const double value = valueOf(row, clients[c]);
            double shown = NAN;
            const char *format = "%+.2f";
            switch (row.beside) {
            case Beside::RatioToBare:
                if (columns[c].kind == 0)
                    shown = value / valueOf(row, bare);
                format = "%.2f";
                break;
            case Beside::OverBare:
                shown = value - valueOf(row, bare);
                format = "%+.0f";
                break;
            case Beside::OverEmpty:
                if (columns[c].kind != 0)
                    shown = value - valueOf(row, emptyOf(c));
                break;
            case Beside::Nothing:
                break;
            }
            std::printf(" %*s", width(c), cell(shown, format).c_str());
        }
        std::printf("  %s\n", row.besideGoal);
    }
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 1;
    std::vector<int> sizes{0, 10000, 50000};
    int realistic = 50000;
    bool keep = false;
    std::string before;
    std::string only;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const std::string next = i + 1 < argc ? argv[i + 1] : "";
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                sizes.push_back(std::atoi(item.c_str()));
        } else if (arg == "--realistic" && i + 1 < argc) {
            realistic = std::max(0, std::atoi(argv[++i]));
        } else if (arg == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--only" && (next == "signed-out" || next == "all-shown")) {
            only = argv[++i];
        } else if (arg == "--library" && (next == "plain" || next == "realistic")) {
            library = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_window [--runs R] [--sizes 0,10000,50000] [--realistic N] "
                                 "[--before BUNDLE] [--keep] [--only signed-out|all-shown] "
                                 "[--library plain|realistic]\n");
            return 2;
        }
    }
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_window: needs an X display (scripts/bench window runs one)\n");
        return 2;
    }
    if (std::find(sizes.begin(), sizes.end(), 0) == sizes.end())
        sizes.insert(sizes.begin(), 0);

    const std::string loadBefore = loadAverage();
    char pattern[] = "/tmp/orvelle-bench-window-XXXXXX";
    const fs::path work = mkdtemp(pattern);
    // This process writes the libraries and the settings in a home of its own.
    const fs::path templateHome = work / "template";
    for (const char *sub : {"home/.config", "home/.local/share/OrvelleNet", "home/.cache", "tmp"})
        fs::create_directories(templateHome / sub);
    setenv("HOME", (templateHome / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (templateHome / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (templateHome / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (templateHome / "home/.cache").c_str(), 1);
    // The agreement was accepted on an earlier run.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    Platform::UserDefaults::standardUserDefaults().synchronize();

    OrvelleStandin::StandinStore store;
    // As a real store's servers do: the client's many picture requests reuse connections.
    store.setKeepAlive(true);
    OrvelleStandin::XmlRpcEndpoint xmlrpc(store);
    OrvelleStandin::StandinCatalogue catalogue(store, xmlrpc);
    OrvelleStandin::StandinPopUps popups(store);
    OrvelleStandin::StandinImages images(store);
    if (!store.start()) {
        std::fprintf(stderr, "bench_window: cannot start the stand-in store\n");
        return 1;
    }
    const BenchPictures pictures(store);

    std::vector<LibraryKind> kinds{{"empty", 0, false, false}};
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    if (library != "realistic") {
        for (int size : sizes)
            if (size > 0 && only != "all-shown")
                kinds.push_back({std::to_string(size) + " signed out", size, false, false});
        if (largest > 0 && only != "signed-out")
            kinds.push_back({std::to_string(largest) + " all shown", largest, true, false});
    }
    if (realistic > 0 && library != "plain") {
        if (only != "all-shown")
            kinds.push_back({std::to_string(realistic) + " realistic out", realistic, false, true});
        if (only != "signed-out")
            kinds.push_back({std::to_string(realistic) + " realistic all", realistic, true, true});
    }
    // ORVELLE_BENCH_LIBRARY_CACHE names a folder that keeps the libraries written, for the
    // next run to take as they are (while developing: a realistic library takes a minute).
    const char *cache = std::getenv("ORVELLE_BENCH_LIBRARY_CACHE");
    std::vector<fs::path> libraries;
    for (const auto &kind : kinds) {
        fs::path folder;
        if (kind.count > 0) {
            std::string name = kind.name;
            std::replace(name.begin(), name.end(), ' ', '-');
            const fs::path base = cache && *cache ? fs::path(cache) : work;
            folder = base / ("library-" + name);
            const fs::path written = base / ("library-" + name + ".written");
            if (!fs::exists(written)) {
                fs::remove_all(folder);
                writeLibrary(kind, folder, base / ("apps-" + name), pictures);
                std::ofstream(written).close();
            }
        }
        libraries.push_back(folder);
    }
    if (realistic > 0 && library != "plain")
        std::printf("realistic pictures: box shots 256x256 %.1f KB, badges 256x144 %.1f KB on average\n",
                    double(pictures.meanBoxBytes()) / 1024, double(pictures.meanBadgeBytes()) / 1024);

    // The programs take turns, so that each sees the same moments of a shared machine.
    // A column is one build on one library; the earlier build's column comes first.
    // ORVELLE_BENCH_APP names a copy of this build's bundle to run in its place.
    const char *copy = std::getenv("ORVELLE_BENCH_APP");
    const std::string current = copy && *copy ? copy : ORVELLE_BUILD_APP_DIR;
    std::vector<Column> columns;
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (!before.empty())
            columns.push_back({kinds[k].name + " (before)", before, k});
        columns.push_back({kinds[k].name, current, k});
    }
    Figures bare;
    std::vector<Figures> clients(columns.size());
    std::vector<ClickTourFigures> tours(columns.size());
    // One start of each program first, not counted: the first start after a build reads the
    // programs' files from the disk, which no later start (and no start of a person's) does;
    // this build's leaves the settings the counted starts begin with.
    {
        Figures warmUp;
        runBare(work, freshHome(work, templateHome, {}), store.baseURL(), warmUp);
        const fs::path home = freshHome(work, templateHome, {});
        runClient(work, home, current, store.baseURL(), 0, warmUp);
        keepSettings(home, templateHome);
        if (!before.empty())
            runClient(work, freshHome(work, templateHome, {}), before, store.baseURL(), 0, warmUp);
    }
    const auto keptOf = [&](std::size_t c) { return work / "kept" / std::to_string(c); };
    for (std::size_t c = 0; c < columns.size(); ++c) {
        const auto &kind = kinds[columns[c].kind];
        if (kind.count == 0)
            continue;
        // Until a start has packed the records: a person's client runs long enough to, a start
        // of the bench's may quit before.
        const fs::path home = freshHome(work, templateHome, libraries[columns[c].kind]);
        for (int start = 0; start < 3; ++start) {
            Figures warmUp;
            warmUp.after.uncounted = true;
            if (start > 0)
                putBackLibrary(keptOf(c), home);
            runClient(work, home, columns[c].bundle, store.baseURL(), kind.count, warmUp);
            const bool packed = fs::exists(home / keptPack);
            setAsideLibrary(home, keptOf(c));
            if (packed)
                break;
        }
    }
    for (int run = 0; run < runs; ++run) {
        runBare(work, freshHome(work, templateHome, {}), store.baseURL(), bare);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto &kind = kinds[columns[c].kind];
            const fs::path home = freshHome(work, templateHome, {});
            if (kind.count > 0)
                putBackLibrary(keptOf(c), home);
            runClient(work, home, columns[c].bundle, store.baseURL(), kind.count, clients[c]);
            if (kind.count > 0)
                setAsideLibrary(home, keptOf(c));
            if (kind.count > 0 && (kind.count == largest || kind.realistic)) {
                putBackLibrary(keptOf(c), home);
                runClickTour(work, home, columns[c].bundle, store.baseURL(), kind.realistic ? "king" : "1234",
                             kind.realistic, tours[c]);
                setAsideLibrary(home, keptOf(c));
            }
            if (std::getenv("ORVELLE_BENCH_DEBUG"))
                std::fprintf(stderr, "bench_window: %s: %zu requests to the store\n", columns[c].name.c_str(),
                             store.requestLog().size());
            store.clearRequestLog();
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
        for (int extra = 1; extra < launchStarts; ++extra) {
            launchOnly(work, freshHome(work, templateHome, {}), {bareWindowProgram(), store.baseURL()},
                       store.baseURL(), false, bare);
            for (std::size_t c = 0; c < columns.size(); ++c)
                if (kinds[columns[c].kind].count == 0)
                    launchOnly(work, freshHome(work, templateHome, {}),
                               {columns[c].bundle + "/Contents/MacOS/orvelle", "--store-url", store.baseURL()},
                               store.baseURL(), true, clients[c]);
        }
    }

    // The table: one column per program and library, the empty library's (of the same
    // build) and the bare window's beside each where the goal is relative.
    const std::string loadAfter = loadAverage();
    std::printf("== window (medians of %d start%s; load %s before, %s after) ==\n", runs, runs == 1 ? "" : "s",
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("(the launch of the bare window and of the empty library: medians of %d starts each, in turn)\n",
                runs * launchStarts);
    printTable(columns, bare, clients);
    std::vector<AfterMyGamesColumn> after;
    for (std::size_t c = 0; c < columns.size(); ++c)
        after.push_back({columns[c].name, kinds[columns[c].kind], columns[c].bundle, &clients[c].after});
    printAfterMyGames(after);
    std::vector<std::string> toured;
    std::vector<ClickTourFigures> tourFigures;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (!tours[c].steps.empty()) {
            toured.push_back(columns[c].name);
            tourFigures.push_back(tours[c]);
        }
    printClickTourTable(toured, tourFigures);
    std::fflush(stdout);
    if (keep) {
        std::printf("kept: %s\n", work.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return 0;
}
