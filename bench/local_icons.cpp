// Local games' SVG icons drawn as the client draws them, in the bundle's drawing program
// (Platform/UI/IconDrawer.hpp), beside the same drawn in the client's own process as before:
// - libraryOf50Icons: 50 ordinary theme icons at the size My Games shows them, one after
//   another as the icons' worker draws them; the program's start is the price of drawing apart.
// - greedyIcon: a million empty groups, which librsvg turns into a tree of over a gigabyte: the
//   time it holds the worker, and how much the client's peak memory grew (peakClientMiB).

#include "Platform/UI/IconDrawer.hpp"
#include "Platform/UI/PictureDecoder.hpp"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path;
    Folder()
    {
        std::string pattern = (fs::temp_directory_path() / "orvelle-bench-icons-XXXXXX").string();
        path = mkdtemp(pattern.data());
    }
    ~Folder() { fs::remove_all(path); }
};

const Folder &benchFolder()
{
    static const Folder folder;
    return folder;
}

fs::path written(const std::string &name, const std::string &bytes)
{
    const fs::path file = benchFolder().path / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}

// An application icon as themes draw them: a shaded tile and 60 curved shapes with gradients
// and strokes, about 10 KB.
std::string ordinaryIcon(int variant)
{
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"128\" height=\"128\" viewBox=\"0 0 128 "
        "128\"><defs><linearGradient id=\"g\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"1\">"
        "<stop offset=\"0\" stop-color=\"#3d6b99\"/><stop offset=\"1\" stop-color=\"#1c3a5e\"/>"
        "</linearGradient><radialGradient id=\"r\"><stop offset=\"0\" stop-color=\"#fff\" "
        "stop-opacity=\"0.8\"/><stop offset=\"1\" stop-color=\"#fff\" stop-opacity=\"0\"/>"
        "</radialGradient></defs>"
        "<rect x=\"8\" y=\"8\" width=\"112\" height=\"112\" rx=\"16\" fill=\"url(#g)\"/>";
    for (int i = 0; i < 60; ++i) {
        const int x = (i * 37 + variant * 11) % 96 + 16, y = (i * 53 + variant * 7) % 96 + 16;
        svg += "<path d=\"M" + std::to_string(x) + " " + std::to_string(y) +
               " c 8 -12 20 -12 28 0 s 4 16 -10 20 q -12 4 -18 -20 z\" fill=\"url(#r)\" stroke=\"#" +
               (i % 2 ? "f5c211" : "e01b24") + "\" stroke-width=\"1.5\" opacity=\"0.9\"/>";
    }
    return svg + "</svg>\n";
}

std::string emptyGroups(int count)
{
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"48\" height=\"48\">";
    for (int i = 0; i < count; ++i)
        svg += "<g/>";
    return svg + "</svg>\n";
}

// Argument 1: in the drawing program; 0: in this process, as before.
Platform::DecodedPixbuf drawn(const fs::path &file, bool apart)
{
    if (apart)
        return Platform::IconDrawer::draw(file, 256);
    const auto bytes = Platform::readPictureFile(file);
    return bytes ? Platform::decodeDrawnIcon(*bytes, 256).value_or(nullptr) : nullptr;
}

void labelled(benchmark::State &state)
{
    Platform::IconDrawer::setProgramPath(ORVELLE_BUILD_APP_DIR "/Contents/MacOS/orvelle-draw-icon");
    // The drawings refused are remembered in the bench's folder, not the user's.
    setenv("XDG_CACHE_HOME", benchFolder().path.c_str(), 1);
    // As the drawing program does, so that both draw on one thread.
    setenv("RAYON_NUM_THREADS", "1", 1);
    state.SetLabel(state.range(0) ? "apart" : "in the process");
}

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

void libraryOf50Icons(benchmark::State &state)
{
    labelled(state);
    std::vector<fs::path> files;
    for (int i = 0; i < 50; ++i)
        files.push_back(written("ordinary-" + std::to_string(i) + ".svg", ordinaryIcon(i)));
    for (auto _ : state)
        for (const auto &file : files)
            if (!drawn(file, state.range(0) != 0))
                state.SkipWithError("an ordinary icon was refused");
}
BENCHMARK(libraryOf50Icons)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Once each, the drawing apart first: a peak taken in the process would hide its own.
void greedyIcon(benchmark::State &state)
{
    labelled(state);
    const fs::path file = written("greedy.svg", emptyGroups(990000));
    const double before = peakMiB();
    for (auto _ : state) {
        const auto icon = drawn(file, state.range(0) != 0);
        benchmark::DoNotOptimize(icon.get());
    }
    state.counters["peakClientMiB"] = peakMiB() - before;
}
BENCHMARK(greedyIcon)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
