// Pictures from outside: any bytes are refused or checked to a header within the caps whose
// bytes are the input's own (a GIF's cut after its first frame); what is checked decodes
// within the caps or not at all. An icon file gives only a whole PNG from inside itself.

#include "Platform/UI/PictureDecoder.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>

using namespace Platform;

namespace {

bool withinCaps(std::uint64_t width, std::uint64_t height, const PictureLimits &limits)
{
    return width > 0 && height > 0 && width <= limits.maximumSide && height <= limits.maximumSide &&
           width * height <= limits.maximumPixels;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // Small caps keep each decode short, so that the fuzzer reaches many inputs.
    PictureLimits limits;
    limits.maximumPixels = 512 * 512;
    limits.maximumSide = 2048;
    limits.maximumTime = std::chrono::seconds(2);
    const CheckedPicture checked = checkPicture(bytes, limits);
    if (checked.header) {
        const PictureHeader &header = *checked.header;
        FUZZ_CHECK(withinCaps(header.width, header.height, limits));
        if (header.kind == PictureHeader::Kind::Gif) {
            FUZZ_CHECK(!header.bytes.empty() && header.bytes.back() == ';');
            FUZZ_CHECK(bytes.starts_with(std::string_view(header.bytes).substr(0, header.bytes.size() - 1)));
        } else {
            FUZZ_CHECK(header.bytes == bytes);
        }
        if (const DecodedPixbuf pixbuf = decodeCheckedPicture(header, limits))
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
