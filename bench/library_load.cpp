// Loading a library of 10,000 archived records: list the Products folder, read, decrypt
// and decode every archive, sort out duplicates, classify, add to the game list and run the
// audit. Reports the process's peak resident memory (VmHWM) after the runs.

#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Platform/Core/Clock.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "tests/Library/LibraryFakes.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <glib.h>
#include <map>
#include <string>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

constexpr int recordCount = 10'000;

double peakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr);
    return 0;
}

// The work a load leaves for the main loop's next turn (the picture batch) runs, as it would
// in the program, so that one load's leftovers do not count against the next.
void runPendingMainLoopWork()
{
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
}

struct Library {
    fs::path root;
    fs::path products;

    bool kept = false;

    // ORVELLE_BENCH_LIBRARY names a folder that keeps the library between runs, so that a
    // profile of the load is not swamped by making 10,000 records first.
    Library()
    {
        if (const char *folder = std::getenv("ORVELLE_BENCH_LIBRARY"); folder && *folder) {
            root = folder;
            kept = true;
        } else {
            char pattern[] = "/tmp/orvelle-bench-XXXXXX";
            root = ::mkdtemp(pattern);
        }
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        products = root / "Products";
        fs::create_directories(products);
        VDGameServices services;
        services.productsDirectory = [this] { return products; };
        VDGameServices::install(std::move(services));
        std::error_code error;
        if (kept &&
            std::distance(fs::directory_iterator(products, error), fs::directory_iterator()) >= recordCount)
            return;
        for (int i = 0; i < recordCount; ++i) {
            auto game = VDGame::create();
            game->setTitle("Game " + std::to_string(i));
            game->setProductID(std::to_string(100000 + i));
            game->addTag("all");
            // Real records name their pictures; the address refuses at once and stays local.
            game->setBoxshot("http://127.0.0.1:9/box" + std::to_string(i) + ".jpg");
            game->setBadge("http://127.0.0.1:9/badge" + std::to_string(i) + ".jpg");
            game->addTag(i % 5 == 0 ? "demo" : "purchase");
            game->setStatus(std::string(i % 5 == 0 ? VDGameStatus::DemoReady : VDGameStatus::GameReady));
            game->encryptAndArchive();
        }
        VDGameServices::current()->archives().queue().waitUntilAllOperationsAreFinished();
    }
    ~Library()
    {
        if (kept)
            return;
        std::error_code error;
        fs::remove_all(root, error);
    }
};

// Inode per archive file: a rewrite replaces the file, so a changed inode is a write.
std::map<std::string, ino_t> archiveInodes(const fs::path &products)
{
    std::map<std::string, ino_t> inodes;
    for (const auto &entry : fs::directory_iterator(products)) {
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) == 0)
            inodes[entry.path().filename().string()] = info.st_ino;
    }
    return inodes;
}

void BM_LoadGameData(benchmark::State &state)
{
    static Library library;
    Platform::UserDefaults defaults("LibraryBench");
    Platform::ManualClock clock;
    defaults.setObject(Platform::Value(clock.now()), VDGameManager::archsCheckDateKey); // no store call
    auto load = [&] {
        OrvelleTest::PlainGameList list;
        VDGameManagerContext context;
        context.gameController = &list;
        context.folders.productsDirectory = [&] { return std::optional(library.products.string()); };
        context.defaults = &defaults;
        context.clock = &clock;
        VDGameManager manager(std::move(context));
        manager.loadGameData();
        if (list.games.size() != recordCount)
            state.SkipWithError("not every record was loaded");
        benchmark::DoNotOptimize(list.games.data());
        for (const auto &game : list.games)
            game->setInContentArray(false);
    };
    auto settle = [&] {
        VDGameServices::current()->archives().queue().waitUntilAllOperationsAreFinished();
        runPendingMainLoopWork();
    };
    // The first start repairs what the fixture left (ready games without their apps); the
    // figure is of a start over a library that is then unchanged.
    load();
    settle();
    const auto before = archiveInodes(library.products);
    for (auto _ : state) {
        load();
        state.PauseTiming();
        settle();
        state.ResumeTiming();
    }
    const auto after = archiveInodes(library.products);
    int rewritten = 0;
    for (const auto &[name, inode] : after)
        if (auto it = before.find(name); it == before.end() || it->second != inode)
            ++rewritten;
    state.counters["records"] = recordCount;
    state.counters["archive_writes"] = rewritten;
    state.counters["peak_RSS_KiB"] = peakResidentKiB();
}

} // namespace

BENCHMARK(BM_LoadGameData)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
