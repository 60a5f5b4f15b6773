// The real window with a large library: the built client started under the X display of the
// caller (scripts/bench runs it under Xvfb) beside a bare GTK 4 + WebKitGTK window loading the
// same store page, with a generated library of N archived games in a fresh home whose user
// accepted the agreement, signed out. Prints per library: launch to the home page's first
// frame, resident memory (client and WebKit children) after the home page, My Games' first
// draw, a column sort once the library has loaded and the window is at rest (the header
// clicked through the X server, to the frame that shows the new order), each timed from the
// press sent to the X server and from the press the window received (a press waiting while
// the window is busy left out), scrolling the table from top to bottom (frames dropped) and
// quitting, beside the empty library's figures of the same run and the targets.
//
// The window is watched from inside by a small library preloaded into both programs
// (bench_window_probe): it notes the frames and finds what to click; the clicks go through
// the X server's XTest extension from this process.
//   bench_window [--runs R] [--sizes 0,1000,10000] [--before BUNDLE] [--keep]
//                [--only signed-out|all-shown]
// --only runs the larger libraries with that one filter (and the empty one), so that --keep
// keeps the events of a start with that filter, to line a profile up with.
// --before names another build's bundle (a copy of build/Orvelle.app kept from before a
// change): it then runs in turn with this build on every library, and its figures are
// printed in a column of their own beside this build's. ORVELLE_BENCH_APP names the bundle
// run as this build's (a copy, so that the build folder may change meanwhile).
// ORVELLE_BENCH_WINDOW_WRAP="heaptrack -o F" (or a perf command) runs the client under it.

#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tools/standin-store/StandinCatalogue.hpp"
#include "tools/standin-store/StandinImages.hpp"
#include "tools/standin-store/StandinPopUps.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <map>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <X11/Xlib.h>

extern char **environ;

namespace fs = std::filesystem;

namespace {

constexpr double stepTimeout = 120; // seconds

double now()
{
    return double(g_get_monotonic_time()) / 1e6;
}

fs::path programFolder()
{
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// ---- The library ------------------------------------------------------------------------

struct LibraryKind {
    std::string name;
    int count = 0;
    bool allShown = false; // every record a demo: shown while signed out
};

// Writes `count` archived records into `products`: varied titles, genres and play dates so
// that each column sorts them differently, and a box shot and badge of their own each.
void writeLibrary(const LibraryKind &kind, const fs::path &products, OrvelleStandin::StandinImages &images)
{
    fs::create_directories(products);
    VDGameServices services;
    services.productsDirectory = [products] { return products; };
    VDGameServices::install(std::move(services));
    static const char *genres[] = {"Action", "Adventure", "Puzzle", "Strategy", "Racing", "Simulation"};
    for (int i = 0; i < kind.count; ++i) {
        auto game = VDGame::create();
        // Titles out of product order, so that a sort by title moves nearly every row.
        const int scrambled = int((std::uint64_t(i) * 7919u) % std::uint64_t(kind.count));
        game->setTitle("Game " + std::to_string(100000 + scrambled));
        game->setProductID(std::to_string(100000 + i));
        game->setCategoryName(genres[i % 6]);
        game->addTag("all");
        const bool demo = kind.allShown || i % 5 == 0;
        game->addTag(demo ? "demo" : "purchase");
        game->setBoxshot(images.url("box" + std::to_string(i) + ".png"));
        game->setBadge(images.url("badge" + std::to_string(i) + ".png"));
        game->setLastPlayed(Platform::Value(Platform::Date{1'700'000'000.0 + double(scrambled) * 60}));
        game->setStatus(std::string(VDGameStatus::Primordial));
        game->encryptAndArchive();
    }
    VDGameServices::current()->archives().queue().waitUntilAllOperationsAreFinished();
}

// A small PNG (a 96x128 box in one colour), made once.
std::string boxPicture()
{
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 96, 128);
    gdk_pixbuf_fill(pixbuf, 0x285aa0ff);
    gchar *bytes = nullptr;
    gsize size = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &size, "png", nullptr, nullptr);
    std::string png(bytes ? bytes : "", size);
    g_free(bytes);
    g_object_unref(pixbuf);
    return png;
}

// ---- Running a program with the probe ---------------------------------------------------

// Pointer clicks sent to the X server from this process through the XTest extension, so that
// the time taken is the press's own (no click tool started). libXtst is opened at run time:
// it comes with the X server's tools, its headers do not.
class XTestClick {
  public:
    static XTestClick &shared()
    {
        static XTestClick clicker;
        return clicker;
    }

    // Moves the pointer to (x, y) of the window and clicks the first button; the time of the
    // press, or nothing when the display or the extension is missing.
    std::optional<double> at(unsigned long window, int x, int y)
    {
        if (!display_ || !motion_ || !button_)
            return std::nullopt;
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        motion_(display_, -1, rootX, rootY, 0);
        XSync(display_, False);
        const double pressed = now();
        button_(display_, 1, True, 0);
        button_(display_, 1, False, 0);
        XSync(display_, False);
        return pressed;
    }

  private:
    XTestClick()
    {
        display_ = XOpenDisplay(nullptr);
        library_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (!display_ || !library_) {
            std::fprintf(stderr, "bench_window: no X display or no libXtst.so.6 to click with\n");
            return;
        }
        motion_ = reinterpret_cast<MotionFunction>(dlsym(library_, "XTestFakeMotionEvent"));
        button_ = reinterpret_cast<ButtonFunction>(dlsym(library_, "XTestFakeButtonEvent"));
    }
    ~XTestClick()
    {
        if (display_)
            XCloseDisplay(display_);
    }

    using MotionFunction = int (*)(Display *, int screen, int x, int y, unsigned long delay);
    using ButtonFunction = int (*)(Display *, unsigned int button, int isPress, unsigned long delay);
    Display *display_ = nullptr;
    void *library_ = nullptr;
    MotionFunction motion_ = nullptr;
    ButtonFunction button_ = nullptr;
};

class Probed {
public:
    Probed(const std::vector<std::string> &arguments, const std::string &page, const fs::path &home,
           const fs::path &work, bool wrapped = false)
        : out_(work / "events"), in_(work / "commands")
    {
        fs::remove(out_);
        fs::remove(in_);
        std::ofstream(out_).close();
        mkfifo(in_.c_str(), 0600);
        std::map<std::string, std::string> environment;
        for (char **entry = environ; *entry; ++entry) {
            const std::string text = *entry;
            const auto equals = text.find('=');
            environment[text.substr(0, equals)] = text.substr(equals + 1);
        }
        environment["LD_PRELOAD"] = (programFolder() / "window/libbench_window_probe.so").string();
        environment["ORVELLE_PROBE_OUT"] = out_.string();
        environment["ORVELLE_PROBE_IN"] = in_.string();
        environment["ORVELLE_PROBE_PAGE"] = page;
        environment["HOME"] = (home / "home").string();
        environment["XDG_CONFIG_HOME"] = (home / "home/.config").string();
        environment["XDG_DATA_HOME"] = (home / "home/.local/share").string();
        environment["XDG_CACHE_HOME"] = (home / "home/.cache").string();
        environment["TMPDIR"] = (home / "tmp").string();
        environment["MESA_SHADER_CACHE_DISABLE"] = "true";
        std::vector<std::string> entries;
        for (const auto &[key, value] : environment)
            entries.push_back(key + "=" + value);
        std::vector<char *> envp, argv;
        for (auto &entry : entries)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        // ORVELLE_BENCH_WINDOW_WRAP runs the program under a profiler ("perf record -o F --");
        // its figures are then of little worth.
        std::vector<std::string> args;
        if (const char *wrap = std::getenv("ORVELLE_BENCH_WINDOW_WRAP"); wrapped && wrap && *wrap) {
            std::istringstream words(wrap);
            for (std::string word; words >> word;)
                args.push_back(word);
        }
        args.insert(args.end(), arguments.begin(), arguments.end());
        for (auto &argument : args)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        started_ = now();
        if (posix_spawnp(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0)
            pid_ = -1;
        commands_ = std::ofstream(in_);
    }
    ~Probed()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    double started() const { return started_; }
    pid_t pid() const { return pid_; }

    void send(const std::string &command)
    {
        commands_ << command << std::endl;
    }

    // The next event of that name (its time and words), or nullopt after the timeout.
    std::optional<std::pair<double, std::vector<std::string>>> await(const std::string &name,
                                                                     double seconds = stepTimeout)
    {
        const double deadline = now() + seconds;
        while (now() < deadline) {
            std::ifstream events(out_);
            events.seekg(read_);
            std::string line;
            while (std::getline(events, line)) {
                if (events.eof())
                    break; // a line still being written
                read_ += std::streamoff(line.size() + 1);
                std::istringstream words(line);
                double time = 0;
                std::string event;
                words >> time >> event;
                std::vector<std::string> values;
                for (std::string word; words >> word;)
                    values.push_back(word);
                if (event == "missing")
                    std::fprintf(stderr, "bench_window: the window shows no %s\n", line.c_str());
                if (event == name)
                    return std::make_pair(time, values);
            }
            if (exited())
                return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return std::nullopt;
    }

    bool exited()
    {
        if (pid_ <= 0)
            return true;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return true;
        }
        return false;
    }

    // Seconds until the process ended, or nullopt.
    std::optional<double> awaitExit(double since, double seconds = 30)
    {
        const double deadline = now() + seconds;
        while (now() < deadline) {
            if (exited())
                return now() - since;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::nullopt;
    }

    // Clicks the centre of the label through the X server: the time the press was sent, or
    // nothing when the label is not shown.
    std::optional<double> click(const std::string &label)
    {
        send("locate " + label);
        const auto at = await("locate", 10);
        if (!at || at->second.size() < 3)
            return std::nullopt;
        return XTestClick::shared().at(std::strtoul(at->second[0].c_str(), nullptr, 0), std::atoi(at->second[1].c_str()),
                                       std::atoi(at->second[2].c_str()));
    }

private:
    fs::path out_;
    fs::path in_;
    std::ofstream commands_;
    std::streamoff read_ = 0;
    pid_t pid_ = -1;
    double started_ = 0;
};

// Resident KiB of the process and of its descendants (WebKit's network and web processes).
std::pair<double, double> residentMiB(pid_t pid)
{
    const auto field = [](const fs::path &status, const char *name) {
        std::ifstream in(status);
        std::string line;
        while (std::getline(in, line))
            if (line.rfind(name, 0) == 0)
                return std::strtod(line.c_str() + std::strlen(name), nullptr);
        return 0.0;
    };
    const auto parent = [](const fs::path &stat) -> pid_t {
        std::ifstream in(stat);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream rest(text.substr(close + 2));
        std::string state;
        pid_t ppid = -1;
        rest >> state >> ppid;
        return ppid;
    };
    std::vector<pid_t> family{pid};
    double children = 0;
    for (std::size_t scanned = 0; scanned < family.size(); ++scanned) {
        std::error_code error;
        for (const auto &entry : fs::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename();
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
                continue;
            if (parent(entry.path() / "stat") == family[scanned]) {
                family.push_back(pid_t(std::stol(name)));
                children += field(entry.path() / "status", "VmRSS:");
            }
        }
    }
    return {field(fs::path("/proc") / std::to_string(pid) / "status", "VmRSS:") / 1024, children / 1024};
}

// ---- Figures ----------------------------------------------------------------------------

struct Figures {
    // myGames and sort from the press the benchmark sent to the X server,
    // the ...Press ones from the press the window received.
    std::vector<double> launch, rss, children, myGames, myGamesPress, sort, sortPress, scrollDropped, scrollFrames,
        peak, quit;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Home made from the template for one start: settings copied, the library hard-linked (an
// archive the client rewrites is replaced, not changed in place).
fs::path freshHome(const fs::path &work, const fs::path &templateHome, const fs::path &library)
{
    static int serial = 0;
    const fs::path home = work / ("home-" + std::to_string(++serial));
    fs::copy(templateHome, home, fs::copy_options::recursive);
    if (!library.empty()) {
        const fs::path products = home / "home/.local/share/OrvelleNet/Products";
        fs::create_directories(products);
        for (const auto &entry : fs::directory_iterator(library))
            fs::create_hard_link(entry.path(), products / entry.path().filename());
    }
    return home;
}

// The press time a "pressed" event carries; 0 when there was none.
double pressedAt(const std::optional<std::pair<double, std::vector<std::string>>> &event)
{
    return event && !event->second.empty() ? std::strtod(event->second[0].c_str(), nullptr) : 0;
}

void runClient(const fs::path &work, const fs::path &home, const std::string &bundle, const std::string &store,
               int count, Figures &figures)
{
    Probed app({bundle + "/Contents/MacOS/orvelle", "--store-url", store, "--non-unique"}, store, home, work, true);
    const auto home_ = app.await("home");
    if (!home_) {
        std::fprintf(stderr, "bench_window: the client drew no home page\n");
        return;
    }
    figures.launch.push_back(home_->first - app.started());
    // Memory once the start's work has settled.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto [rss, children] = residentMiB(app.pid());
    figures.rss.push_back(rss);
    figures.children.push_back(children);

    app.send(count > 0 ? "await-mygames" : "await-mygames-empty");
    const auto clickedMyGames = app.click("My Games");
    if (!clickedMyGames)
        return;
    double clicked = *clickedMyGames;
    const auto pressed = app.await("pressed", 60);
    if (const auto drawn = app.await("mygames", 60)) {
        figures.myGames.push_back(drawn->first - clicked);
        if (const double press = pressedAt(pressed); press > clicked)
            figures.myGamesPress.push_back(drawn->first - press);
    }
    if (count > 0) {
        // A large library is still being read when My Games first shows: its batches would
        // share the main thread with the sorts (and could pass for the sorted rows).
        app.send("await-still");
        if (!app.await("still", 120))
            std::fprintf(stderr, "bench_window: the client never came to rest before the sorts\n");
        // Title (sorted by it already: each click turns the order around), three times.
        std::vector<double> sorts, sortsFromPress;
        for (int i = 0; i < 3; ++i) {
            // Past the toolkit's double-click time (400 ms): a quick sort would otherwise
            // make the next click a double click, which the header does not take as a sort.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            app.send("await-sort");
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            const auto clickedTitle = app.click("Title");
            if (!clickedTitle)
                break;
            clicked = *clickedTitle;
            const auto pressed = app.await("pressed", 60);
            if (const auto sorted = app.await("sorted", 60)) {
                sorts.push_back(sorted->first - clicked);
                if (const double press = pressedAt(pressed); press > clicked)
                    sortsFromPress.push_back(sorted->first - press);
            }
        }
        if (!sorts.empty())
            figures.sort.push_back(median(sorts));
        if (!sortsFromPress.empty())
            figures.sortPress.push_back(median(sortsFromPress));
        app.send("scroll 3");
        if (const auto scrolled = app.await("scrolled", 60); scrolled && scrolled->second.size() >= 2) {
            figures.scrollFrames.push_back(std::stod(scrolled->second[0]));
            figures.scrollDropped.push_back(std::stod(scrolled->second[1]));
        }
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

void runBare(const fs::path &work, const fs::path &home, const std::string &store, Figures &figures)
{
    Probed bare({(programFolder() / "window/bench_bare_window").string(), store}, store, home, work);
    const auto home_ = bare.await("home");
    if (!home_) {
        std::fprintf(stderr, "bench_window: the bare window drew no page\n");
        return;
    }
    figures.launch.push_back(home_->first - bare.started());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto [rss, children] = residentMiB(bare.pid());
    figures.rss.push_back(rss);
    figures.children.push_back(children);
    bare.send("quit");
    if (const auto quit = bare.awaitExit(now()))
        figures.quit.push_back(*quit);
}

std::string cell(double value, const char *format)
{
    if (std::isnan(value))
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The machine's load averages (1, 5 and 15 minutes), as uptime shows them.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

} // namespace

int main(int argc, char **argv)
{
    int runs = 1;
    std::vector<int> sizes{0, 1000, 10000};
    bool keep = false;
    std::string before;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--sizes" && i + 1 < argc) {
            sizes.clear();
            std::stringstream list(argv[++i]);
            for (std::string item; std::getline(list, item, ',');)
                sizes.push_back(std::atoi(item.c_str()));
        } else if (arg == "--before" && i + 1 < argc) {
            before = argv[++i];
        } else if (arg == "--keep") {
            keep = true;
        } else if (arg == "--only" && i + 1 < argc && (std::string(argv[i + 1]) == "signed-out" ||
                                                        std::string(argv[i + 1]) == "all-shown")) {
            only = argv[++i];
        } else {
            std::fprintf(stderr, "usage: bench_window [--runs R] [--sizes 0,1000,10000] [--before BUNDLE] [--keep] "
                                 "[--only signed-out|all-shown]\n");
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
    OrvelleStandin::XmlRpcEndpoint xmlrpc(store);
    OrvelleStandin::StandinCatalogue catalogue(store, xmlrpc);
    OrvelleStandin::StandinPopUps popups(store);
    OrvelleStandin::StandinImages images(store);
    if (!store.start()) {
        std::fprintf(stderr, "bench_window: cannot start the stand-in store\n");
        return 1;
    }
    const std::string picture = boxPicture();
    const int largest = *std::max_element(sizes.begin(), sizes.end());
    for (int i = 0; i < largest; ++i) {
        images.put("box" + std::to_string(i) + ".png", picture);
        images.put("badge" + std::to_string(i) + ".png", picture);
    }

    std::vector<LibraryKind> kinds;
    for (int size : sizes)
        if (size == 0 || only != "all-shown")
            kinds.push_back({size == 0 ? "empty" : std::to_string(size) + " signed out", size, false});
    if (largest > 0 && only != "signed-out")
        kinds.push_back({std::to_string(largest) + " all shown", largest, true});
    std::vector<fs::path> libraries;
    for (const auto &kind : kinds) {
        fs::path folder;
        if (kind.count > 0) {
            folder = work / ("library-" + std::to_string(libraries.size()));
            writeLibrary(kind, folder, images);
        }
        libraries.push_back(folder);
    }

    // The programs take turns, so that each sees the same moments of a shared machine.
    // A column is one build on one library; the earlier build's column comes first.
    struct Column {
        std::string name;
        std::string bundle;
        std::size_t kind;
    };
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
    for (int run = 0; run < runs; ++run) {
        runBare(work, freshHome(work, templateHome, {}), store.baseURL(), bare);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const auto &kind = kinds[columns[c].kind];
            const fs::path home = freshHome(work, templateHome, libraries[columns[c].kind]);
            runClient(work, home, columns[c].bundle, store.baseURL(), kind.count, clients[c]);
            std::error_code ignored;
            fs::remove_all(home, ignored);
        }
    }

    // The table: one column per program and library, the empty library's (of the same
    // build) and the bare window's beside each where the goal is relative.
    const std::string loadAfter = loadAverage();
    std::printf("== window (medians of %d start%s; load %s before, %s after) ==\n", runs, runs == 1 ? "" : "s",
                loadBefore.c_str(), loadAfter.c_str());
    std::printf("%-36s %10s", "", "bare");
    for (const auto &column : columns)
        std::printf(" %*s", column.name.size() > 15 ? 24 : 15, column.name.c_str());
    std::printf("  %s\n", "goal");
    const auto width = [&columns](std::size_t c) { return columns[c].name.size() > 15 ? 24 : 15; };
    const auto emptyOf = [&](std::size_t c) -> const Figures & {
        for (std::size_t e = 0; e < columns.size(); ++e)
            if (columns[e].kind == 0 && columns[e].bundle == columns[c].bundle)
                return clients[e];
        return clients.front();
    };
    using Values = std::function<const std::vector<double> &(const Figures &)>;
    // How a row's second line compares a column with its reference.
    enum class Beside { Nothing, RatioToBare, OverBare, OverEmpty, ShareOfFrames };
    struct Row {
        const char *name;
        Values values;
        const char *format;
        const char *goal;
        Beside beside = Beside::Nothing;
        const char *besideName = "";
        const char *besideGoal = "";
    };
    const Values launch = [](const Figures &f) -> const std::vector<double> & { return f.launch; };
    const Values rss = [](const Figures &f) -> const std::vector<double> & { return f.rss; };
    const Values frames = [](const Figures &f) -> const std::vector<double> & { return f.scrollFrames; };
    const std::vector<Row> rows{
        {"launch -> home page drawn (s)", launch, "%.2f", "", Beside::RatioToBare, "  empty library / bare window",
         "<= 1.20"},
        {"", launch, "%.2f", "", Beside::OverEmpty, "  over the empty library (s)", "<= +0.50"},
        {"client RSS after home (MiB)", rss, "%.0f", "", Beside::OverBare, "  over the bare window (MiB)",
         "empty <= +40"},
        {"WebKit children RSS (MiB)", [](const Figures &f) -> const std::vector<double> & { return f.children; },
         "%.0f", ""},
        {"client peak RSS (MiB)", [](const Figures &f) -> const std::vector<double> & { return f.peak; }, "%.0f",
         ""},
        {"My Games first draw (s)", [](const Figures &f) -> const std::vector<double> & { return f.myGames; },
         "%.3f", "<= 0.100"},
        {"  from the press in the window (s)",
         [](const Figures &f) -> const std::vector<double> & { return f.myGamesPress; }, "%.3f", "<= 0.100"},
        {"column sort drawn (s)", [](const Figures &f) -> const std::vector<double> & { return f.sort; }, "%.3f",
         "<= 0.050"},
        {"  from the press in the window (s)",
         [](const Figures &f) -> const std::vector<double> & { return f.sortPress; }, "%.3f", "<= 0.050"},
        {"scroll top to bottom: frames", frames, "%.0f", "3 s at the frame rate"},
        {"scroll: frames dropped",
         [](const Figures &f) -> const std::vector<double> & { return f.scrollDropped; }, "%.0f", "",
         Beside::ShareOfFrames, "  share of the frames (%)", "<= 5"},
        {"quit -> process gone (s)", [](const Figures &f) -> const std::vector<double> & { return f.quit; },
         "%.2f", "<= 0.30"},
    };
    for (const auto &row : rows) {
        if (*row.name) {
            std::printf("%-36s %10s", row.name, cell(median(row.values(bare)), row.format).c_str());
            for (std::size_t c = 0; c < clients.size(); ++c)
                std::printf(" %*s", width(c), cell(median(row.values(clients[c])), row.format).c_str());
            std::printf("  %s\n", row.goal);
        }
        if (row.beside == Beside::Nothing)
            continue;
        std::printf("%-36s %10s", row.besideName, "");
        for (std::size_t c = 0; c < clients.size(); ++c) {
            const double value = median(row.values(clients[c]));
            double shown = NAN;
            const char *format = "%+.2f";
            switch (row.beside) {
            case Beside::RatioToBare:
                if (columns[c].kind == 0)
                    shown = value / median(row.values(bare));
                format = "%.2f";
                break;
            case Beside::OverBare:
                shown = value - median(row.values(bare));
                format = "%+.0f";
                break;
            case Beside::OverEmpty:
                if (columns[c].kind != 0)
                    shown = value - median(row.values(emptyOf(c)));
                break;
            case Beside::ShareOfFrames: {
                const double all = median(frames(clients[c])) + value;
                shown = all > 0 ? 100 * value / all : NAN;
                format = "%.1f";
                break;
            }
            case Beside::Nothing:
                break;
            }
            std::printf(" %*s", width(c), cell(shown, format).c_str());
        }
        std::printf("  %s\n", row.besideGoal);
    }
    std::fflush(stdout);
    if (keep) {
        std::printf("kept: %s\n", work.c_str());
    } else {
        std::error_code ignored;
        fs::remove_all(work, ignored);
    }
    return 0;
}
