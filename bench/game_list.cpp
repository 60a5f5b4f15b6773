// The game list: filtering a category and sorting it by title, last played and manual
// order over 10,000 and 100,000 records, and rearranging after one record changed, beside
// std::stable_sort of the same records' title keys. The list keeps each record's sort values
// and filter answers. The title sort is measured from the last-played order (a click on another
// column's header: a full sort over values already read, like the yardstick); turning the
// title order around (the same header clicked again), the other keys turned each round, and
// the first arrangement of a new list, which reads every value, are measured on their own, and
// so are a category clicked from All Games and a search typed key by key and cleared.

#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Foundation/CStrings.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>
#include <numeric>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::Value;

std::shared_ptr<VDGame> makeRecord(int i)
{
    auto game = VDGame::create();
    game->setTitle(Value("Game " + std::to_string((i * 7919) % 100'003)));
    game->addTag("all");
    game->addTag(i % 3 == 0 ? "demo" : "purchase");
    if (i % 10 == 0)
        game->addTag("hidden");
    if (i % 4 != 0)
        game->setLastPlayed(Value(Platform::Date{1'700'000'000.0 + (i * 31) % 50'000}));
    game->setIndexForTag((i * 104'729) % 1'000'003, "all");
    game->setStatus(Value(std::string(VDGameStatus::GameReady)));
    return game;
}

struct Library {
    fs::path folder = fs::temp_directory_path() / ("orvelle-bench-list-" + std::to_string(getpid()));
    VDArchiveManager manager;
    std::map<int, std::vector<std::shared_ptr<VDGame>>> recordSets;
    std::map<int, std::unique_ptr<VDGameArrayController>> lists;

    Library()
    {
        // Made first so that it outlives the lists that observe it.
        Platform::NotificationCenter::defaultCenter();
        fs::create_directories(folder);
        VDGameServices services;
        services.productsDirectory = [this] { return folder; };
        services.archiveManager = &manager;
        VDGameServices::install(std::move(services));
    }
    ~Library()
    {
        manager.queue().waitUntilAllOperationsAreFinished();
        fs::remove_all(folder);
    }

    static std::unique_ptr<VDGameArrayController> newList(const std::vector<std::shared_ptr<VDGame>> &records)
    {
        VDGameArrayController::Services seams;
        seams.isLoggedIn = [] { return true; };
        seams.isAccountPurchase = [](const VDGame &) { return true; };
        seams.isNetworkOnline = [] { return true; };
        auto list = std::make_unique<VDGameArrayController>(seams);
        list->addGamesToContent(records);
        return list;
    }

    const std::vector<std::shared_ptr<VDGame>> &records(int count)
    {
        auto &made = recordSets[count];
        if (made.empty())
            for (int i = 0; i < count; ++i)
                made.push_back(makeRecord(i));
        return made;
    }

    VDGameArrayController &list(int count)
    {
        auto &list = lists[count];
        if (!list)
            list = newList(records(count));
        // The sort keys read the shown category and direction from the shared list.
        list->awakeFromNib();
        list->setCurrentTag(std::string("all"));
        return *list;
    }
};

Library &library()
{
    static Library shared;
    return shared;
}

void filterAndSort(benchmark::State &state, VDSortDescriptor (*descriptor)(bool))
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.rebuildFilter();
    list.setSortDescriptors({descriptor(true)});
    bool ascending = true;
    for (auto _ : state) {
        ascending = !ascending;
        list.setSortDescriptors({descriptor(ascending)}); // filters and sorts
        benchmark::DoNotOptimize(list.arrangedObjects().data());
    }
    state.counters["shown"] = static_cast<double>(list.arrangedObjects().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TurnTitleOrderAround(benchmark::State &state)
{
    filterAndSort(state, &VDSortDescriptor::title);
}

// The full title sort over kept values, from the list sorted by last played.
void BM_SortByTitleFromAnotherColumn(benchmark::State &state)
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.rebuildFilter();
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    for (auto _ : state) {
        state.PauseTiming();
        list.setSortDescriptors({VDSortDescriptor::gameSortByLastPlayed(true)});
        state.ResumeTiming();
        list.setSortDescriptors({VDSortDescriptor::title(true)});
        benchmark::DoNotOptimize(list.arrangedObjects().data());
    }
    state.counters["shown"] = static_cast<double>(list.arrangedObjects().size());
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FilterAndSortByLastPlayed(benchmark::State &state)
{
    filterAndSort(state, &VDSortDescriptor::gameSortByLastPlayed);
}

void BM_FilterAndSortByManualOrder(benchmark::State &state)
{
    filterAndSort(state, &VDSortDescriptor::gameSortByCategoryTags);
}

// The yardstick of the title sort: std::stable_sort of the same records' folded titles,
// read once beforehand, with the same byte order, from content order each round.
void BM_StableSortOfTitleKeys(benchmark::State &state)
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.rebuildFilter();
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    std::vector<std::string> keys;
    for (const auto &record : list.content())
        if ((*list.filterPredicate())(*record))
            keys.push_back(CStrings::caseFolded(record->title()));
    std::vector<std::size_t> order(keys.size());
    for (auto _ : state) {
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["shown"] = static_cast<double>(keys.size());
}

void BM_FirstArrangementByTitle(benchmark::State &state)
{
    const auto &records = library().records(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = Library::newList(records);
        state.ResumeTiming();
        list->awakeFromNib();
        list->setCurrentTag(std::string("all"));
        list->rebuildFilterAndRearrangeObjects();
        benchmark::DoNotOptimize(list->arrangedObjects().data());
        state.PauseTiming();
        for (const auto &record : records)
            record->setInContentArray(false);
        list.reset();
        state.ResumeTiming();
    }
}

void BM_RearrangeAfterOneChange(benchmark::State &state)
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    list.rebuildFilterAndRearrangeObjects();
    const auto changed = list.content()[list.content().size() / 2];
    int round = 0;
    for (auto _ : state) {
        // Saving is not part of the figure: the record leaves the list's saving for a moment.
        changed->setInContentArray(false);
        changed->setTitle(Value("Changed " + std::to_string(round++ % 1000)));
        changed->setInContentArray(true);
        list.rearrangeObjects();
        benchmark::DoNotOptimize(list.arrangedObjects().data());
    }
}


// A category click from All Games and back, each a switch of the shown tag: the list is sorted
// by title throughout, as a person's is.
void BM_CategorySwitch(benchmark::State &state)
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    list.rebuildFilter();
    const char *tags[] = {"purchase", "demo", "all"};
    std::size_t next = 0;
    for (auto _ : state) {
        list.setCurrentTag(std::string(tags[next++ % 3]));
        list.rebuildFilter();
        benchmark::DoNotOptimize(list.arrangedObjects().data());
    }
    list.setCurrentTag(std::string("all"));
    list.rebuildFilter();
}

// A search typed key by key over All Games and cleared, the whole of it a round.
void BM_SearchTypedAndCleared(benchmark::State &state)
{
    auto &list = library().list(static_cast<int>(state.range(0)));
    list.setSortDescriptors({VDSortDescriptor::title(true)});
    list.rebuildFilter();
    for (auto _ : state) {
        for (const char *word : {"1", "12", "123", "1234"}) {
            list.setSearchString(std::string(word));
            list.rebuildFilterForSearch();
        }
        list.setSearchString(std::nullopt);
        list.rebuildFilter();
        benchmark::DoNotOptimize(list.arrangedObjects().data());
    }
}

} // namespace

BENCHMARK(BM_SortByTitleFromAnotherColumn)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfTitleKeys)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnTitleOrderAround)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAndSortByLastPlayed)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterAndSortByManualOrder)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstArrangementByTitle)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RearrangeAfterOneChange)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_CategorySwitch)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchTypedAndCleared)->Arg(50'000)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
