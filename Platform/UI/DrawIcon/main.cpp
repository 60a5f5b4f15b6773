// orvelle-draw-icon: draws a program's own SVG icon for the client, which can neither stop
// librsvg once it draws nor bound what it takes (UI/IconDrawer.hpp):
//   orvelle-draw-icon SIDE FILE
// The file is read and drawn to fit a square of SIDE pixels under the decoder's limits; then
// standard output carries "WIDTH HEIGHT\n" and the pixels, RGBA rows without padding, and the
// status is 0. Any other end, a crash or the memory limit reached included, is a refusal.

#include "Platform/UI/PictureDecoder.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>
#include <sys/resource.h>

namespace {

// Room for the largest picture the decoder takes beside its encoding and librsvg's tree of
// an ordinary icon, many times over.
constexpr rlim_t dataLimit = rlim_t(256) << 20;

void limitItself()
{
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
    // (The sanitizers' shadow memory alone counts as terabytes of data.)
    const rlimit data{dataLimit, dataLimit};
    setrlimit(RLIMIT_DATA, &data);
#endif
    // Ended by the processor time of the client's bound: what the drawing costs, however busy
    // the machine (and should the client be gone).
    const auto seconds =
        rlim_t(std::chrono::ceil<std::chrono::seconds>(Platform::PictureLimits{}.maximumTime).count());
    const rlimit processor{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &processor);
    // A hostile drawing that crashes it is an answer, not a fault to keep.
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
    // librsvg filters on a pool of one thread per processor otherwise: one keeps the memory a
    // drawing may take the same on every machine, and the other processors free.
    setenv("RAYON_NUM_THREADS", "1", 1);
}

int usage()
{
    std::fprintf(stderr, "usage: orvelle-draw-icon SIDE FILE\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    limitItself();
    if (argc != 3)
        return usage();
    char *end = nullptr;
    const long side = std::strtol(argv[1], &end, 10);
    if (*argv[1] == '\0' || *end != '\0' || side <= 0 || side > long(Platform::PictureLimits{}.maximumSide))
        return usage();

    const auto bytes = Platform::readPictureFile(argv[2]);
    if (!bytes)
        return 1;
    auto drawn = Platform::decodeDrawnIcon(*bytes, int(side));
    if (!drawn || !*drawn)
        return 1;
    GdkPixbuf *pixbuf = drawn->get();
    if (!gdk_pixbuf_get_has_alpha(pixbuf))
        drawn->reset(pixbuf = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
    if (!pixbuf || gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4)
        return 1;

    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const auto stride = std::size_t(gdk_pixbuf_get_rowstride(pixbuf));
    const guint8 *pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::printf("%d %d\n", width, height);
    for (int y = 0; y < height; ++y)
        std::fwrite(pixels + std::size_t(y) * stride, 4, std::size_t(width), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
