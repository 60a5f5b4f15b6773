// Writing and reading back game archives, the work behind saving records and loading the
// library: encode + container + atomic write, then read + check + decode, 10,000 files.

#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Platform::Value;

constexpr int fileCount = 10'000;

// Builds each record from its index alone, so the set is the same in every run. The product ids
// are distinct, from 100000 for index 0 to 109999 for index 9,999.
std::shared_ptr<VDGame> makeRecord(int i)
{
    auto game = VDGame::createWithProductID(std::to_string(100000 + i), "Game number " + std::to_string(i), i % 5 == 0,
                                            "A", "boxshot.png", "boxshot@2x.png", "badge.png", "intel", "2");
    game->setCategoryName("Adventure");
    game->setAppPath("/opt/Applications/Orvelle/Games/Game " + std::to_string(i) + "/Game.app");
    game->setFolderPath("/opt/Applications/Orvelle/Games/Game " + std::to_string(i));
    game->setVersionInt("1042");
    game->setVersionString("1.0.42");
    game->setLastPlayed(Value(Platform::Date{1'700'000'000.0 + i}));
    // Cycles through 40 values, from 0 to 140,400: index 45 gives 3600 × 5 = 18,000.
    game->setTotalTimePlayed(Value(3600.0 * (i % 40)));
    game->setIndexForTag(i, "all");
    game->setStatus(std::string(VDGameStatus::GameReady));
    return game;
}

struct Library {
    fs::path folder;
    VDArchiveManager manager;
    std::vector<std::shared_ptr<VDGame>> records;

    Library()
    {
        folder = fs::temp_directory_path() / ("orvelle-bench-" + std::to_string(getpid()));
        fs::create_directories(folder);
        VDGameServices services;
        // The installed services keep this object's address, here and in the manager pointer
        // below, so a Library must not be moved or destroyed while records still use them.
        services.productsDirectory = [this] { return folder; };
        services.archiveManager = &manager;
        VDGameServices::install(std::move(services));
        for (int i = 0; i < fileCount; ++i)
            records.push_back(makeRecord(i));
    }
    ~Library() { fs::remove_all(folder); }
};

Library &library()
{
    // Built on the first call and then shared, so both benchmarks use the same records and folder,
    // and making them stays outside the timed loops.
    static Library shared;
    return shared;
}

void BM_WriteGameArchives(benchmark::State &state)
{
    auto &lib = library();
    for (auto _ : state) {
        for (const auto &record : lib.records)
            record->encryptAndArchive();
        // The wait is inside the timed loop, so a round is charged for the archives still in the
        // queue and none of them run over into the next round.
        lib.manager.queue().waitUntilAllOperationsAreFinished();
    }
    state.SetItemsProcessed(state.iterations() * fileCount);
}

void BM_ReadGameArchives(benchmark::State &state)
{
    auto &lib = library();
    // Writes the archives itself, untimed, so that this benchmark also works when a filter runs it
    // alone.
    for (const auto &record : lib.records)
        record->encryptAndArchive();
    lib.manager.queue().waitUntilAllOperationsAreFinished();
    // The paths are gathered once, so listing the folder is not part of the read figure.
    std::vector<fs::path> files;
    for (const auto &entry : fs::directory_iterator(lib.folder))
        files.push_back(entry.path());
    for (auto _ : state) {
        std::size_t read = 0;
        // Adds 1 for each archive that yields a record. One failure makes the sum fall short of
        // the number of files, and the run is reported as an error.
        for (const auto &file : files)
            read += bool(VDGame::gameWithEncryptedArchive(file));
        if (read != files.size())
            state.SkipWithError("an archive did not read back");
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(files.size()));
}

BENCHMARK(BM_WriteGameArchives)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadGameArchives)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
