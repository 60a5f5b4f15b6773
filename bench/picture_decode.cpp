// Decoding a GIF of the largest size the decoder takes (4096 x 4096) whose first frame carries
// 1 to 15 MiB of data, as a hostile server could send it: the time grows with the bytes, about
// a second for the most a picture may hold, never with the bytes times the pixels.

#include "Platform/UI/PictureDecoder.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <string>

namespace {

std::string gifWithFrameData(std::uint16_t side, std::size_t dataBytes)
{
    const auto little16 = [](std::string &out, std::uint16_t value) {
        out += char(value & 0xff);
        out += char(value >> 8);
    };
    std::string gif = "GIF89a";
    little16(gif, side);
    little16(gif, side);
    gif += "\xF7";
    gif += std::string(2, '\0');
    for (int i = 0; i < 256 * 3; ++i)
        gif += char(i / 3);
    gif += ',';
    little16(gif, 0);
    little16(gif, 0);
    little16(gif, side);
    little16(gif, side);
    gif += '\0';
    gif += '\x08';
    std::mt19937 random(7);
    for (std::size_t left = dataBytes; left > 0;) {
        const std::size_t block = std::min<std::size_t>(left, 255);
        gif += char(block);
        for (std::size_t i = 0; i < block; ++i)
            gif += char(random());
        left -= block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

void largestGif(benchmark::State &state)
{
    const std::string gif = gifWithFrameData(4096, std::size_t(state.range(0)) << 20);
    const auto checked = Platform::checkPicture(gif);
    if (!checked.header) {
        state.SkipWithError("the GIF was refused");
        return;
    }
    for (auto _ : state) {
        auto pixbuf = Platform::decodeCheckedPicture(*checked.header);
        benchmark::DoNotOptimize(pixbuf.get());
        if (!pixbuf)
            state.SkipWithError("the GIF did not decode");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(gif.size()));
}
BENCHMARK(largestGif)->Arg(1)->Arg(4)->Arg(15)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
