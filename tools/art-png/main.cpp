// orvelle-art-png FOLDER SVG...: renders each of the client's SVG pictures as FOLDER/NAME.png
// at the size its file gives and FOLDER/NAME@2x.png at twice that, exactly as the client would
// draw the SVG at those scales, so that it can show them without loading the SVG renderer.
// Run at build time.

#include <cstdio>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>

namespace {

bool renderAtScale(const char *svg, int width, int height, int scale, const std::filesystem::path &output)
{
    GError *error = nullptr;
    // Not keeping the aspect ratio: the client stretches to the same size.
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(svg, width * scale, height * scale, FALSE, &error);
    if (pixbuf && gdk_pixbuf_save(pixbuf, output.c_str(), "png", &error, nullptr)) {
        g_object_unref(pixbuf);
        return true;
    }
    std::fprintf(stderr, "orvelle-art-png: %s: %s\n", output.c_str(),
                 error ? error->message : "cannot render");
    if (error)
        g_error_free(error);
    if (pixbuf)
        g_object_unref(pixbuf);
    return false;
}

bool render(const char *svg, const std::filesystem::path &folder)
{
    int width = 0;
    int height = 0;
    if (!gdk_pixbuf_get_file_info(svg, &width, &height) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "orvelle-art-png: %s: no size\n", svg);
        return false;
    }
    const std::string name = std::filesystem::path(svg).stem().string();
    return renderAtScale(svg, width, height, 1, folder / (name + ".png")) &&
           renderAtScale(svg, width, height, 2, folder / (name + "@2x.png"));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: orvelle-art-png FOLDER SVG...\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    bool ok = true;
    for (int i = 2; i < argc; ++i)
        ok = render(argv[i], folder) && ok;
    return ok ? 0 : 1;
}
