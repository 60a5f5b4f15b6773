// Throughput of the private-file container (scramble and unscramble) and of MD5, the two
// byte-crunching paths of saving records and checking downloads.
//
// Extra flag: --md5_file=PATH hashes that file's bytes instead of generated data, so the
// result can be compared with command-line tools on the same input.

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string md5File;

// The same length gives the same bytes on every run, so timings compare like with like. The
// product is shifted before it is cut to a byte: index 1 gives 2654435761 >> 13 = 324027, stored
// as 187.
Platform::Data makePayload(std::size_t length)
{
    Platform::Data data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(i * 2654435761u >> 13);
    return data;
}

void BM_ContainerScramble(benchmark::State &state)
{
    const auto payload = makePayload(static_cast<std::size_t>(state.range(0)));
    const std::string key(ContainerPassphrases::gameArchiveDefault);
    for (auto _ : state)
        benchmark::DoNotOptimize(Encryption::encryptDataWithKey(payload, key));
    // Throughput counts payload bytes, not the size of the container produced.
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_ContainerUnscramble(benchmark::State &state)
{
    const std::string key(ContainerPassphrases::gameArchiveDefault);
    // Building the container happens once, outside the timed loop, so only the unscrambling is
    // measured.
    const auto container = *Encryption::encryptDataWithKey(makePayload(static_cast<std::size_t>(state.range(0))), key);
    for (auto _ : state)
        benchmark::DoNotOptimize(Encryption::decryptDataWithKey(container, key));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void BM_MD5(benchmark::State &state)
{
    Platform::Data data;
    if (!md5File.empty()) {
        std::ifstream in(md5File, std::ios::binary);
        data.assign(std::istreambuf_iterator<char>(in), {});
    } else {
        data = makePayload(static_cast<std::size_t>(state.range(0)));
    }
    Encryption::Digest digest;
    for (auto _ : state) {
        Encryption::calculateDigest(data, digest);
        benchmark::DoNotOptimize(digest);
    }
    // Uses the real data size, since a file given by flag replaces the payload and may differ from
    // the registered argument.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}

} // namespace

// The arguments are payload sizes in bytes: 1 << 20 is 1 MiB and 64 << 20 is 64 MiB.
BENCHMARK(BM_ContainerScramble)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ContainerUnscramble)->Arg(1 << 20)->Arg(64 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MD5)->Arg(64 << 20)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Takes our own flag out of argv before the benchmark library parses it, and sets md5File
    // before BM_MD5 runs. If the flag is repeated, the last one wins.
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--md5_file=", 11) == 0) {
            // 11 is the length of "--md5_file=", so the path starts right after the equals sign.
            md5File = argv[i] + 11;
            for (int j = i; j + 1 < argc; ++j)
                argv[j] = argv[j + 1];
            --argc;
            // The next argument has moved into this slot, so the index steps back to look at it.
            // With the flag at 1 and another argument at 2, that one moves to 1 and is checked
            // next.
            --i;
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
