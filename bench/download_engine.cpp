// The download engine against a local server.
//   bench_download_engine [benchmark flags]       in-process download of 64 MiB, repeated, and
//                                                 the chunk bodies held in memory by chunk size
//   bench_download_engine --serve FILE PORTFILE   serves FILE as /dl/<name> (with its ".md5"
//                                                 manifest) over keep-alive connections until
//                                                 killed; writes the port to PORTFILE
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
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Turns the delegate callbacks into two flags that the benchmark loops test between turns of the
// main loop. Either ending sets done, but only a joined download with a successful result sets
// success, so a failure ends the wait with success still false.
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
    // The bound keeps each eight-byte copy inside the string. 64 MiB is a multiple of 8, so no
    // tail is left as zeros, and the fixed seed gives the same bytes in each run.
    for (std::size_t i = 0; i + 8 <= content.size(); i += 8) {
        std::uint64_t v = engine();
        std::memcpy(content.data() + i, &v, 8);
    }
    OrvelleStandin::StandinStore store;
    store.start();
    OrvelleStandin::StandinDownloads downloads(store);
    // With a 1 MiB manifest chunk size, the 64 MiB file is described as 64 chunks.
    downloads.addFile("Bench.dmg", content, {.manifestChunkSize = 1 << 20});
    Downloads::DownloadEnvironment environment;
    environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
        std::make_shared<Platform::HttpClient>(), Downloads::VDDownloadRequestSerializer("", {}));
    auto folder = std::filesystem::temp_directory_path() / "orvelle-bench-download";
    for (auto _ : state) {
        // Each round starts from an empty folder, so the file saved by the round before is not
        // there to be found. This clearing is inside the timed loop and counts in the figure.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto waiter = std::make_shared<Waiter>();
        auto file = Downloads::VDDownloadFile::create(downloads.url("Bench.dmg"), folder.string(), {},
                                                      "[bench]", waiter, environment);
        file->tryToConnectToFile();
        // Turns the default main context on this thread, sleeping while nothing is ready, until
        // one of the two ending callbacks has set done.
        while (!waiter->done)
            g_main_context_iteration(nullptr, TRUE);
        if (!waiter->success)
            state.SkipWithError("download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(content.size()));
    std::filesystem::remove_all(folder);
}
// Wall-clock time is used because a download spends time waiting, which the CPU time of this
// thread would not show.
BENCHMARK(BM_DownloadVerifyJoin64MiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The peak resident size of this process since the last reset, in MiB.
double peakResidentMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives the figure in kB after the label: "VmHWM: 204800 kB" skips six characters,
    // parses 204800 and returns 200. strtod passes over the blanks and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024;
    // Without a VmHWM line the result is 0, not an error.
    return 0;
}

void resetPeakResident()
{
    // Lowers the kernel's high-water mark to the present resident size. The temporary stream is
    // closed at the end of the statement, so the reset has been written before a caller reads the
    // peak again.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Memory of the client while a 256 MiB file downloads, by the manifest's chunk size (MiB):
// chunk bodies are bounded by bytes, so only a chunk larger than the budget goes past it,
// and then alone. The server runs in a child process (this program's --serve form), so the
// figures are the client's own.
void BM_DownloadMemoryByChunkSize(benchmark::State &state)
{
    const std::uint64_t chunkMiB = static_cast<std::uint64_t>(state.range(0));
    auto folder = std::filesystem::temp_directory_path() / "orvelle-bench-pending";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "served");
    const auto source = folder / "served" / "Big.dmg";
    {
        // The inner scope closes the stream, so the whole file is written before the server
        // process is forked and opens it.
        std::ofstream out(source, std::ios::binary);
        std::mt19937_64 engine(2);
        // 131,072 values of 8 bytes make a 1 MiB block. Writing it 256 times, refilled each time,
        // gives 256 MiB without holding the file in memory.
        std::vector<std::uint64_t> block(1 << 17);
        for (int i = 0; i < 256; ++i) {
            for (auto &v : block)
                v = engine();
            out.write(reinterpret_cast<const char *>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    const auto portFile = folder / "port";
    pid_t server = fork();
    if (server == 0) {
        // Set in the child only, after the fork, so this process keeps its own environment. The
        // chunk size travels this way because the --serve form takes exactly two operands.
        setenv("ORVELLE_BENCH_CHUNK_MIB", std::to_string(chunkMiB).c_str(), 1);
        execl("/proc/self/exe", "bench_download_engine", "--serve", source.c_str(), portFile.c_str(),
              static_cast<char *>(nullptr));
        // Reached only if execl failed. _exit ends the child without running the exit handlers or
        // flushing the stdio buffers it copied from the parent.
        _exit(127);
    }
    std::string port;
    // Polls for up to 600 × 50 ms, or 30 seconds. While the file does not exist the read fails and
    // port stays empty, so the loop goes on.
    for (int i = 0; i < 600 && port.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream(portFile) >> port;
    }
    const std::string url = "http://127.0.0.1:" + port + "/dl/Big.dmg";
    Downloads::DownloadEnvironment environment;
    environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
        std::make_shared<Platform::HttpClient>(), Downloads::VDDownloadRequestSerializer("", {}));
    std::uint64_t pending = 0;
    double before = 0, peak = 0;
    for (auto _ : state) {
        // Only the save folder is emptied, since the served file beside it is still needed by the
        // child.
        std::filesystem::remove_all(folder / "save");
        std::filesystem::create_directories(folder / "save");
        // The reset comes right before the reading, so before holds the resident size at the start
        // of the download and not a peak left by earlier work.
        resetPeakResident();
        before = peakResidentMiB();
        auto waiter = std::make_shared<Waiter>();
        auto file = Downloads::VDDownloadFile::create(url, (folder / "save").string(), {}, "[bench]", waiter,
                                                      environment);
        file->tryToConnectToFile();
        while (!waiter->done)
            g_main_context_iteration(nullptr, TRUE);
        if (!waiter->success)
            state.SkipWithError("download failed");
        // pending and peak keep the largest value over the rounds, while before keeps the last
        // one. With the single iteration registered below, all three describe the same download.
        pending = std::max(pending, file->peakPendingBytes());
        peak = std::max(peak, peakResidentMiB());
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    state.counters["peak_pending_MiB"] = static_cast<double>(pending) / (1 << 20);
    state.counters["budget_MiB"] =
        static_cast<double>(Downloads::VDDownloadFile::maximumPendingBytes) / (1 << 20);
    state.counters["resident_at_start_MiB"] = before;
    state.counters["peak_resident_MiB"] = peak;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (256ll << 20));
    std::filesystem::remove_all(folder);
}
// The 256 MiB file is cut into 256, 16 or 4 chunks by these arguments. Each size is downloaded
// once.
BENCHMARK(BM_DownloadMemoryByChunkSize)
    ->Arg(1)
    ->Arg(16)
    ->Arg(64)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int serve(const std::filesystem::path &file, const std::string &portFile, std::uint64_t chunkSize)
{
    // Connections stay open between chunks, as with a real download server.
    OrvelleStandin::StandinStore store;
    store.setKeepAlive(true);
    // On a failed start no port file is written, so a caller can tell only from the exit status or
    // from the missing port.
    if (!store.start())
        return 1;
    OrvelleStandin::StandinDownloads downloads(store);
    downloads.addDiskFile(file.filename().string(), file, {.manifestChunkSize = chunkSize});
    // Written after the store has started and the file has been added, because the parent begins
    // its download as soon as it can read a port.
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
    // Tested before the benchmark library sees the arguments, so the server form never runs a
    // benchmark. The chunk size is given in MiB: "16" becomes 16 << 20, or 16,777,216 bytes, and
    // an unset variable means 1 MiB.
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
