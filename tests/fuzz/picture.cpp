// Pictures from outside: any bytes are refused or checked to a header within the caps whose
// bytes are the input's own (a GIF's cut after its first frame, a PNG's chunks those its pixels
// need); what is checked decodes within the caps or not at all, never after its time limit,
// and holds no more heap than its pixels and a fixed allowance, whatever else the input holds.
// An icon file gives only a whole PNG from inside itself.

#include "Platform/UI/PictureDecoder.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sanitizer/allocator_interface.h>

using namespace Platform;

namespace {

bool withinCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits)
{
    return width > 0 && height > 0 && width <= limits.maximumSide && height <= limits.maximumSide &&
           width * height <= limits.maximumPixels;
}

// The heap held, counted by the sanitizer's allocator, and the most held since the last reset.
std::atomic<std::int64_t> heapHeld{0};
std::atomic<std::int64_t> heapPeak{0};

void countAllocation(const volatile void *, std::size_t size)
{
    const std::int64_t held = heapHeld += std::int64_t(size);
    for (std::int64_t peak = heapPeak; held > peak && !heapPeak.compare_exchange_weak(peak, held);) {
    }
}

void countRelease(const volatile void *pointer)
{
    heapHeld -= std::int64_t(__sanitizer_get_allocated_size(pointer));
}

const bool heapCounted = __sanitizer_install_malloc_and_free_hooks(countAllocation, countRelease) != 0;

// A piece past the time limit: a pass over the pixels of the largest picture taken, with room.
constexpr auto lateness = std::chrono::milliseconds(500);
// Between the decoder's clock readings and these.
constexpr auto clockSlack = std::chrono::milliseconds(10);
// Beside four bytes a pixel (and the loaders' rows of them): tables, buffers, the bytes.
constexpr std::int64_t heapAllowance = 16 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Small caps keep each decode short, so that the fuzzer reaches many inputs.
    PictureLimits limits;
    limits.maximumPixels = 512 * 512;
    limits.maximumSide = 2048;
    limits.maximumTime = std::chrono::seconds(1);
    const CheckedPicture checked = checkPicture(bytes, limits);
    if (checked.header) {
        const PictureHeader &header = *checked.header;
        FUZZ_CHECK(withinCaps(header.width, header.height, limits));
        if (header.kind == PictureHeader::Kind::Gif) {
            FUZZ_CHECK(!header.bytes.empty() && header.bytes.back() == ';');
            FUZZ_CHECK(bytes.starts_with(std::string_view(header.bytes).substr(0, header.bytes.size() - 1)));
        } else if (header.kind == PictureHeader::Kind::Png) {
            // The signature, then whole chunks of the input, of the kinds the pixels need.
            FUZZ_CHECK(header.bytes.size() <= bytes.size() && bytes.starts_with(header.bytes.substr(0, 8)));
            for (std::size_t at = 8; at < header.bytes.size();) {
                FUZZ_CHECK(at + 12 <= header.bytes.size());
                const auto length = std::size_t(std::uint8_t(header.bytes[at])) << 24 |
                                    std::size_t(std::uint8_t(header.bytes[at + 1])) << 16 |
                                    std::size_t(std::uint8_t(header.bytes[at + 2])) << 8 |
                                    std::size_t(std::uint8_t(header.bytes[at + 3]));
                const std::string_view type = std::string_view(header.bytes).substr(at + 4, 4);
                FUZZ_CHECK(type == "IHDR" || type == "PLTE" || type == "tRNS" || type == "IDAT" ||
                           type == "IEND");
                FUZZ_CHECK(at + 12 + length <= header.bytes.size());
                FUZZ_CHECK(bytes.find(std::string_view(header.bytes).substr(at, length + 12)) !=
                           std::string_view::npos);
                at += length + 12;
            }
        } else {
            FUZZ_CHECK(header.bytes == bytes);
        }
        const std::int64_t heapBefore = heapHeld;
        heapPeak = heapBefore;
        const auto start = std::chrono::steady_clock::now();
        const DecodedPixbuf pixbuf = decodeCheckedPicture(header, limits);
        const auto took = std::chrono::steady_clock::now() - start;
        // Never taken once late, and given up within a piece of its limit.
        FUZZ_CHECK(!pixbuf || took < limits.maximumTime + clockSlack);
        FUZZ_CHECK(took < limits.maximumTime + lateness);
        FUZZ_CHECK(!heapCounted || heapPeak - heapBefore <= heapAllowance + 16 * std::int64_t(header.width) *
                                                                                std::int64_t(header.height));
        if (pixbuf)
            FUZZ_CHECK(withinCaps(std::uint64_t(gdk_pixbuf_get_width(pixbuf.get())),
                                  std::uint64_t(gdk_pixbuf_get_height(pixbuf.get())), limits));
    }
    if (const auto png = largestPngInIcon(bytes)) {
        FUZZ_CHECK(png->data() >= bytes.data() && png->data() + png->size() <= bytes.data() + bytes.size());
        const auto inside = readPictureHeader(*png);
        FUZZ_CHECK(inside && inside->kind == PictureHeader::Kind::Png);
    }
    return 0;
}
