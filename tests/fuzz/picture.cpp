// Pictures from outside: any bytes are refused or checked to a header within the caps whose
// bytes are the input's own (a GIF's cut after its first frame, a PNG's chunks those its pixels
// need at the lengths they use); what is checked decodes within the caps or not at all, never
// after its time limit, and holds no more heap than its pixels and a fixed allowance, whatever
// else the input holds. An icon file gives only a whole PNG from inside itself.
//
// Costs that grow with the bytes show only at the sizes the byte limit admits, far past what
// the fuzzer's inputs reach: an input that ends in "*" is grown to that size first. Its byte
// before last says how many bytes before the last two are kept after the growth, the byte
// before that how many before those are repeated (a chunk, a sub-block, fill):
//   head | unit (r bytes) | tail (t bytes) | r | t | '*'   becomes   head | unit x n | tail
// Checked and decoded, a picture within the caps takes no longer than a few dozen copies of its
// bytes and a pass over its pixels, whatever its size: its cost grows with the bytes and the
// pixels, never with the bytes squared or their product with the pixels.

#include "Platform/UI/PictureBytes.hpp"
#include "Platform/UI/PictureDecoder.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sanitizer/allocator_interface.h>
#include <string>
#include <string_view>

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

// Beside four bytes a pixel (and the loaders' rows of them): tables, buffers, the bytes.
constexpr std::int64_t heapAllowance = 16 << 20;

// The input as it is, or grown to the byte limit as its last bytes say.
std::string_view grownInput(std::string_view input, std::size_t limit, std::string &grown)
{
    if (input.size() < 3 || input.back() != '*')
        return input;
    const std::size_t unit = std::uint8_t(input[input.size() - 3]);
    const std::size_t tail = std::uint8_t(input[input.size() - 2]);
    const std::string_view picture = input.substr(0, input.size() - 3);
    if (unit == 0 || unit + tail > picture.size())
        return input;
    const std::string_view head = picture.substr(0, picture.size() - unit - tail);
    const std::string_view repeated = picture.substr(head.size(), unit);
    grown.reserve(limit);
    grown.append(head);
    while (grown.size() + unit + tail <= limit)
        grown.append(repeated);
    grown.append(picture.substr(picture.size() - tail));
    return grown;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Small caps keep each decode short, so that the fuzzer reaches many inputs.
    PictureLimits limits;
    limits.maximumPixels = 512 * 512;
    limits.maximumSide = 2048;
    std::string grown;
    const std::string_view bytes =
        grownInput(std::string_view(reinterpret_cast<const char *>(data), size), limits.maximumBytes, grown);
    // The time a check and decode may take, counted in copies of the input (as cheap a pass over
    // its bytes as any, on this machine and build) beside a pass over the caps' pixels: a cost
    // that grows with the bytes and the pixels stays well within it, one that grows with the
    // bytes squared or their product with the pixels does not, and runs into it.
    const auto copyStart = std::chrono::steady_clock::now();
    const std::string copied(bytes);
    limits.maximumTime = std::chrono::duration_cast<std::chrono::milliseconds>(
        20 * (std::chrono::steady_clock::now() - copyStart) + std::chrono::milliseconds(500));
    FUZZ_CHECK(copied == bytes);
    const auto checkStart = std::chrono::steady_clock::now();
    const CheckedPicture checked = checkPicture(bytes, limits);
    const auto checkTook = std::chrono::steady_clock::now() - checkStart;
    if (checked.header) {
        const PictureHeader &header = *checked.header;
        FUZZ_CHECK(withinCaps(header.width, header.height, limits));
        if (header.kind == PictureHeader::Kind::Gif) {
            FUZZ_CHECK(!header.bytes.empty() && header.bytes.back() == ';');
            FUZZ_CHECK(bytes.starts_with(std::string_view(header.bytes).substr(0, header.bytes.size() - 1)));
        } else if (header.kind == PictureHeader::Kind::Png) {
            // The signature, then whole chunks of the input in its order, of the kinds the pixels
            // need and no longer than they use; its end without data.
            FUZZ_CHECK(header.bytes.size() <= bytes.size() && bytes.starts_with(header.bytes.substr(0, 8)));
            std::size_t found = 0;
            for (std::size_t at = 8; at < header.bytes.size();) {
                FUZZ_CHECK(at + 12 <= header.bytes.size());
                const std::size_t length = PictureBytes::bigEndian32(header.bytes, at);
                const std::string_view type = std::string_view(header.bytes).substr(at + 4, 4);
                FUZZ_CHECK(at + 12 + length <= header.bytes.size());
                FUZZ_CHECK((type == "IHDR" && length == 13) || (type == "PLTE" && length <= 256 * 3) ||
                           (type == "tRNS" && length <= 256) || type == "IDAT" || (type == "IEND" && length == 0));
                const std::string_view chunk = std::string_view(header.bytes).substr(at, length + 12);
                if (type != "IEND") {
                    found = bytes.find(chunk, found);
                    FUZZ_CHECK(found != std::string_view::npos);
                    found += chunk.size();
                }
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
        // Within the caps the check and decode never come near the time limit, whatever the
        // input's size.
        // Never runs into its time limit, so never taken once late either.
        FUZZ_CHECK(checkTook + took < limits.maximumTime);
        FUZZ_CHECK(!heapCounted || heapPeak - heapBefore <= heapAllowance + 16 * std::int64_t(header.width) *
                                                                                std::int64_t(header.height));
        if (pixbuf)
            FUZZ_CHECK(withinCaps(std::uint64_t(gdk_pixbuf_get_width(pixbuf.get())),
                                  std::uint64_t(gdk_pixbuf_get_height(pixbuf.get())), limits));
    }
    FUZZ_CHECK(checkTook < limits.maximumTime);
    if (const auto png = largestPngInIcon(bytes)) {
        FUZZ_CHECK(png->data() >= bytes.data() && png->data() + png->size() <= bytes.data() + bytes.size());
        const auto inside = readPictureHeader(*png);
        FUZZ_CHECK(inside && inside->kind == PictureHeader::Kind::Png);
    }
    return 0;
}
