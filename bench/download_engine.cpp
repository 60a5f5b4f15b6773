// The download engine against a local server.
//   bench_download_engine [benchmark flags]       in-process download of 64 MiB, repeated, and
//                                                 the chunk bodies held in memory by chunk size
//   bench_download_engine --serve FILE PORTFILE   serves FILE as /dl/<name> (with its ".md5"
//                                                 manifest) until killed; writes the port to PORTFILE
// scripts/bench runs the second form for the 1 GiB comparison with curl and aria2c.

#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "tools/standin-store/StandinDownloads.hpp"

#include <benchmark/benchmark.h>
#include <csignal>
#include <cstring>
#include <fstream>
#include <glib.h>
#include <random>
#include <sys/resource.h>
#include <thread>

namespace {

struct Waiter : Downloads::VDDownloadFileDelegate {
    bool done = false, success = false;
    void downloadBegin(Downloads::VDDownloadFile &) override {}
    void downloadProgress(Downloads::VDDownloadFile &) override {}
    void downloadEnd(Downloads::VDDownloadFile &, const Downloads::VDChunkJoinResult &r) override
    {
        done = true;
        success = r.success;
    }
    void downloadFailed(Downloads::VDDownloadFile &, const Platform::Error &) override { done = true; }
};

void BM_DownloadVerifyJoin64MiB(benchmark::State &state)
{
    std::string content(64 << 20, '\0');
    std::mt19937_64 engine(1);
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        std::uint64_t v = engine();
        std::memcpy(content.data() + i, &v, 8);
    }
    OrvelleStandin::StandinStore store;
    store.start();
    OrvelleStandin::StandinDownloads downloads(store);
    downloads.addFile("Bench.dmg", content, {.manifestChunkSize = 1 << 20});
    Downloads::DownloadEnvironment environment;
    environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
        std::make_shared<Platform::HttpClient>(), Downloads::VDDownloadRequestSerializer("", {}));
    auto folder = std::filesystem::temp_directory_path() / "orvelle-bench-download";
    for (auto _ : state) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto waiter = std::make_shared<Waiter>();
        auto file = Downloads::VDDownloadFile::create(downloads.url("Bench.dmg"), folder.string(), {},
                                                      "[bench]", waiter, environment);
        file->tryToConnectToFile();
        while (!waiter->done)
            g_main_context_iteration(nullptr, TRUE);
        if (!waiter->success)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DownloadVerifyJoin64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// Chunk bodies held in memory while a 256 MiB file downloads, by the manifest's chunk size
// (MiB): the budget bounds them by bytes, so only a chunk larger than the budget goes past it,
// and then alone.
void BM_DownloadPendingBytesByChunkSize(benchmark::State &state)
{
    const std::uint64_t chunkSize = static_cast<std::uint64_t>(state.range(0)) << 20;
    auto folder = std::filesystem::temp_directory_path() / "orvelle-bench-pending";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "served");
    const auto source = folder / "served" / "Big.dmg";
    {
        std::ofstream out(source, std::ios::binary);
        std::mt19937_64 engine(2);
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 256; ++i) {
            for (auto &v : block)
                v = engine();
            out.write(reinterpret_cast<const char *>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    OrvelleStandin::StandinStore store;
    store.start();
    OrvelleStandin::StandinDownloads downloads(store);
    downloads.addDiskFile("Big.dmg", source, {.manifestChunkSize = chunkSize});
    Downloads::DownloadEnvironment environment;
    environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
        std::make_shared<Platform::HttpClient>(), Downloads::VDDownloadRequestSerializer("", {}));
    std::uint64_t peak = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(folder / "save");
        std::filesystem::create_directories(folder / "save");
        auto waiter = std::make_shared<Waiter>();
        auto file = Downloads::VDDownloadFile::create(downloads.url("Big.dmg"), (folder / "save").string(),
                                                      {}, "[bench]", waiter, environment);
        file->tryToConnectToFile();
        while (!waiter->done)
            g_main_context_iteration(nullptr, TRUE);
        if (!waiter->success)
            state.SkipWithError("download failed");
        peak = std::max(peak, file->peakPendingBytes());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_pending_MiB"] = static_cast<double>(peak) / (1 << 20);
    state.counters["budget_MiB"] =
        static_cast<double>(Downloads::VDDownloadFile::maximumPendingBytes) / (1 << 20);
    state.counters["process_peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (256ll << 20));
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_DownloadPendingBytesByChunkSize)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int serve(const std::filesystem::path &file, const std::string &portFile, std::uint64_t chunkSize)
{
    OrvelleStandin::StandinStore store;
    if (!store.start())
        return 1;
    OrvelleStandin::StandinDownloads downloads(store);
    downloads.addDiskFile(file.filename().string(), file, {.manifestChunkSize = chunkSize});
    std::ofstream(portFile) << store.port() << "\n";
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    int received = 0;
    sigwait(&signals, &received);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "--serve") == 0)
        return serve(argv[2], argv[3],
                     std::getenv("ORVELLE_BENCH_CHUNK_MIB")
                         ? std::strtoull(std::getenv("ORVELLE_BENCH_CHUNK_MIB"), nullptr, 10) << 20
                         : 1 << 20);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
