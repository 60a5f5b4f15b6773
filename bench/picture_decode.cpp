// Checking and decoding the pictures a hostile server could send within the bounds (16 MiB,
// 4,096 x 4,096 pixels), as every picture from outside is checked and decoded: the time each
// takes grows with its bytes and its pixels, never with the bytes squared or the bytes times
// the pixels. The label says whether the picture was decoded or refused, and its size.

#include "Platform/UI/PictureDecoder.hpp"
#include "tests/support/HostilePictures.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace OrvelleTest;

// A GIF of 4096 x 4096 whose first rows are noise of 64 colours, the rest one colour: LZW
// codes that fill the frame, about 16.7 MiB of them for all 4096 rows.
std::string noisyGif(int noisyRows)
{
    std::vector<std::uint8_t> indexes = noiseIndexes(std::size_t(noisyRows) * 4096, 6);
    indexes.resize(4096u * 4096u, 0);
    return gifOfIndexes(4096, 4096, indexes);
}

std::string jpegFollowedByFill(std::size_t totalBytes)
{
    const std::string jpeg = savedPicture("jpeg", 64, 64, 0x3d6b99ff, false);
    return jpeg + std::string(totalBytes - jpeg.size(), '\xFF');
}

// An ICC profile announced in 255 chunks of which one comes.
std::string jpegAnnouncingAProfileOf255Chunks()
{
    return jpegWithMarker(savedPicture("jpeg", 8, 8, 0x3d6b99ff, false), 0xE2,
                          std::string("ICC_PROFILE\0\x01\xFF", 14) + std::string(32, '\0'));
}

void checkAndDecode(benchmark::State &state, const std::string &picture)
{
    bool decoded = false;
    for (auto _ : state) {
        const auto checked = Platform::checkPicture(picture);
        auto pixbuf = checked.header ? Platform::decodeCheckedPicture(*checked.header) : nullptr;
        decoded = bool(pixbuf);
        benchmark::DoNotOptimize(pixbuf.get());
    }
    const auto checked = Platform::checkPicture(picture);
    state.SetLabel(std::string(decoded ? "decoded" : checked.header ? "undecodable" : "refused: ") +
                   std::string(checked.header ? "" : Platform::describe(checked.refusal)) + ", " +
                   std::to_string(picture.size() / 1024) + " KiB");
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(picture.size()));
}

void largestGif(benchmark::State &state)
{
    // 1, 4 and 15 MiB of codes.
    checkAndDecode(state, noisyGif(int(state.range(0) * 4096 * 100 / 1674)));
}
BENCHMARK(largestGif)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond);

BENCHMARK_CAPTURE(checkAndDecode, jpegFollowedBy4MiBOfFill, jpegFollowedByFill(4u << 20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, jpegFollowedBy16MiBOfFill, jpegFollowedByFill(16u << 20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, onePixelPngWith8MBTransparency,
                  pngWithChunks(savedPicture("png", 1, 1, 0x3d6b99ff, false), "tRNS", std::string(7999000, '\x80'), 1))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, largestGifOf15Point5MiB, noisyGif(3793))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, onePixelGifWith15MiBOfFrameData, gifOfIndexes(1, 1, {1}, 8, 15u << 20))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, largestCmykProgressiveJpegOf13Scans, jpegOfSquares(4096, 4096, 13, 4))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, largestGreyProgressiveJpegOf13Scans, jpegOfSquares(4096, 4096, 13))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(checkAndDecode, jpegAnnouncingAProfileOf255Chunks, jpegAnnouncingAProfileOf255Chunks())
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
