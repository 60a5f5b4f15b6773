// Reading property lists by their count of items: a binary array whose items are one object
// repeated by reference (a byte each, the shape of a hostile chunk manifest) and one of
// distinct integers, from 10,000 to 1,000,000 items. The time per item stays flat.

#include "Platform/Storage/PropertyList.hpp"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

using Platform::Data;

void appendBigEndian(Data &out, std::uint64_t value, int bytes)
{
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A binary list: objects[0] is the top one; references are `refSize` bytes, offsets 4.
Data binaryList(const std::vector<Data> &objects, int refSize)
{
    Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto &object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets)
        appendBigEndian(out, offset, 4);
    out.resize(out.size() + 6, 0);
    out.push_back(4);
    out.push_back(static_cast<std::uint8_t>(refSize));
    appendBigEndian(out, objects.size(), 8);
    appendBigEndian(out, 0, 8);
    appendBigEndian(out, table, 8);
    return out;
}

Data arrayHeader(std::uint64_t count)
{
    Data array{0xAF, 0x12};
    appendBigEndian(array, count, 4);
    return array;
}

Data repeatedItems(std::uint64_t count)
{
    Data array = arrayHeader(count);
    array.resize(array.size() + count, 1);
    return binaryList({array, Data{0x10, 0x07}}, 1);
}

Data distinctItems(std::uint64_t count)
{
    std::vector<Data> objects{arrayHeader(count)};
    for (std::uint64_t i = 0; i < count; ++i) {
        appendBigEndian(objects[0], i + 1, 4);
        Data integer{0x12};
        appendBigEndian(integer, i, 4);
        objects.push_back(std::move(integer));
    }
    return binaryList(objects, 4);
}

void read(benchmark::State &state, Data (*make)(std::uint64_t))
{
    const auto count = static_cast<std::uint64_t>(state.range(0));
    const Data bytes = make(count);
    for (auto _ : state) {
        auto value = Platform::PropertyList::parse(bytes);
        if (!value || value->array()->size() != count)
            state.SkipWithError("not read");
        benchmark::DoNotOptimize(value);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(count));
    state.SetComplexityN(state.range(0));
}

void BM_ReadRepeatedItems(benchmark::State &state)
{
    read(state, repeatedItems);
}

void BM_ReadDistinctItems(benchmark::State &state)
{
    read(state, distinctItems);
}

BENCHMARK(BM_ReadRepeatedItems)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadDistinctItems)
    ->RangeMultiplier(10)
    ->Range(10'000, 1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
