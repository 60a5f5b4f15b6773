#include "Platform/UI/JpegDecoder.hpp"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <memory>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace Platform {

namespace {

// Beside the coefficients: tables and the few rows of samples the decoder works on, for the
// widest picture taken.
constexpr std::uint64_t workingMemory = 16u << 20;

// What a decode holds, on the heap: libjpeg's errors and a decode past its deadline jump back
// to where the decode began, and what was set since keeps its value there.
struct JpegDecode {
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf abandon{};
    std::chrono::steady_clock::time_point deadline;
    GdkPixbuf *pixbuf = nullptr;
    std::vector<JSAMPLE> cmykRow;
};

JpegDecode &decodeOf(j_common_ptr info)
{
    return *static_cast<JpegDecode *>(info->client_data);
}

[[noreturn]] void abandonAtError(j_common_ptr info)
{
    std::longjmp(decodeOf(info).abandon, 1);
}

void keepQuiet(j_common_ptr) {}

// Called for each row of blocks read, of every scan, and for each row of pixels made.
void abandonWhenLate(j_common_ptr info)
{
    if (std::chrono::steady_clock::now() >= decodeOf(info).deadline)
        std::longjmp(decodeOf(info).abandon, 1);
}

DecodedPixbuf abandoned(JpegDecode &decode)
{
    jpeg_destroy_decompress(&decode.info);
    if (decode.pixbuf)
        g_object_unref(decode.pixbuf);
    decode.pixbuf = nullptr;
    return nullptr;
}

// Pictures of four components are taken as inverted CMYK, as the programs that write them do.
void cmykToRgb(const JSAMPLE *cmyk, guchar *rgb, std::size_t width)
{
    for (std::size_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned black = cmyk[3];
        rgb[0] = static_cast<guchar>(cmyk[0] * black / 255);
        rgb[1] = static_cast<guchar>(cmyk[1] * black / 255);
        rgb[2] = static_cast<guchar>(cmyk[2] * black / 255);
    }
}

} // namespace

DecodedPixbuf decodeJpeg(std::string_view bytes, const PictureLimits &limits,
                         std::chrono::steady_clock::time_point deadline, int reduction)
{
    const auto held = std::make_unique<JpegDecode>();
    JpegDecode &decode = *held;
    decode.deadline = deadline;
    decode.info.err = jpeg_std_error(&decode.errors);
    decode.errors.error_exit = abandonAtError;
    decode.errors.output_message = keepQuiet;
    decode.info.client_data = &decode;
    if (setjmp(decode.abandon))
        return abandoned(decode);
    jpeg_create_decompress(&decode.info);
    // Past it, the coefficients of a picture of several scans are refused before they are taken.
    decode.info.mem->max_memory_to_use = static_cast<long>(limits.maximumCoefficientBytes + workingMemory);
    decode.progress.progress_monitor = abandonWhenLate;
    decode.info.progress = &decode.progress;
    jpeg_mem_src(&decode.info, reinterpret_cast<const unsigned char *>(bytes.data()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&decode.info, TRUE) != JPEG_HEADER_OK ||
        !withinPictureCaps(decode.info.image_width, decode.info.image_height, limits))
        return abandoned(decode);
    switch (decode.info.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_RGB:
    case JCS_YCbCr:
        decode.info.out_color_space = JCS_RGB;
        break;
    case JCS_CMYK:
    case JCS_YCCK:
        decode.info.out_color_space = JCS_CMYK;
        break;
    default:
        return abandoned(decode);
    }
    if (reduction == 2 || reduction == 4 || reduction == 8) {
        decode.info.scale_num = 1;
        decode.info.scale_denom = static_cast<unsigned>(reduction);
    }
    // Reads every scan of a progressive picture into its coefficients.
    if (!jpeg_start_decompress(&decode.info))
        return abandoned(decode);
    const auto width = static_cast<int>(decode.info.output_width);
    const auto height = static_cast<int>(decode.info.output_height);
    decode.pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
    if (!decode.pixbuf)
        return abandoned(decode);
    const bool cmyk = decode.info.out_color_space == JCS_CMYK;
    if (cmyk)
        decode.cmykRow.resize(std::size_t(width) * 4);
    guchar *pixels = gdk_pixbuf_get_pixels(decode.pixbuf);
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(decode.pixbuf));
    while (decode.info.output_scanline < decode.info.output_height) {
        guchar *target = pixels + std::size_t(decode.info.output_scanline) * stride;
        JSAMPROW row = cmyk ? decode.cmykRow.data() : target;
        if (jpeg_read_scanlines(&decode.info, &row, 1) != 1)
            return abandoned(decode);
        if (cmyk)
            cmykToRgb(decode.cmykRow.data(), target, std::size_t(width));
    }
    // What follows the last row (the end marker, anything after it) is not read.
    jpeg_destroy_decompress(&decode.info);
    return DecodedPixbuf(std::exchange(decode.pixbuf, nullptr));
}

} // namespace Platform
