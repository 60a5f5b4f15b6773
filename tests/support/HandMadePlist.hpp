#pragma once
// Property lists written byte by byte, for the forms no writer makes: hostile nesting, keys
// with a NUL, dates beyond what the library hands out, arrays far longer than their bytes;
// and the count of values a reader's cap weighs.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace OrvelleTest {

// Values as a reader's cap counts them: the top one, every item, every dictionary value.
inline std::uint64_t valuesIn(const Platform::Value &value)
{
    std::uint64_t count = 1;
    if (const Platform::Array *items = value.array())
        for (const auto &item : *items)
            count += valuesIn(item);
    if (const Platform::Dictionary *entries = value.dictionary())
        for (const auto &[key, item] : *entries)
            count += valuesIn(item);
    return count;
}

// A binary property list of the given objects (their bytes, references already written
// with `refSize` bytes each); the first object is the top one.
inline Platform::Data binaryPlist(const std::vector<Platform::Data> &objects, unsigned refSize = 1)
{
    Platform::Data out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    std::vector<std::uint64_t> offsets;
    for (const auto &object : objects) {
        offsets.push_back(out.size());
        out.insert(out.end(), object.begin(), object.end());
    }
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets)
        for (int shift = 24; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(offset >> shift));
    out.resize(out.size() + 6, 0);
    out.push_back(4);
    out.push_back(static_cast<std::uint8_t>(refSize));
    for (std::uint64_t field : {std::uint64_t(objects.size()), std::uint64_t{0}, table})
        for (int shift = 56; shift >= 0; shift -= 8)
            out.push_back(static_cast<std::uint8_t>(field >> shift));
    return out;
}

// `levels` arrays, each holding the next, around the integer 1.
inline Platform::Data nestedBinaryArrays(unsigned levels)
{
    std::vector<Platform::Data> objects;
    for (unsigned i = 0; i < levels; ++i) {
        const std::uint32_t next = i + 1;
        objects.push_back({0xA1, std::uint8_t(next >> 24), std::uint8_t(next >> 16), std::uint8_t(next >> 8),
                           std::uint8_t(next)});
    }
    objects.push_back({0x10, 0x01});
    return binaryPlist(objects, 4);
}

// An array object of `count` one-byte references, all to object `ref`: a binary list may
// repeat one object by reference, so the count is bounded only by the length.
inline Platform::Data repeatingBinaryArray(std::uint32_t count, std::uint8_t ref)
{
    Platform::Data object{0xAF,
                          0x12,
                          std::uint8_t(count >> 24),
                          std::uint8_t(count >> 16),
                          std::uint8_t(count >> 8),
                          std::uint8_t(count)};
    object.resize(object.size() + count, ref);
    return object;
}

// A binary integer object of eight bytes.
inline Platform::Data binaryInteger(std::uint64_t value)
{
    Platform::Data object{0x13};
    for (int shift = 56; shift >= 0; shift -= 8)
        object.push_back(static_cast<std::uint8_t>(value >> shift));
    return object;
}

inline Platform::Data nestedXmlArrays(unsigned levels)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">";
    for (unsigned i = 0; i < levels; ++i)
        text += "<array>";
    text += "<integer>1</integer>";
    for (unsigned i = 0; i < levels; ++i)
        text += "</array>";
    text += "</plist>";
    return Platform::Data(text.begin(), text.end());
}

} // namespace OrvelleTest
