// orvelle-svg-png renders SVG pictures as PNG files at build time, with the same gdk-pixbuf
// call the client would make at run time, so the files show the same pixels.
//   orvelle-svg-png icon SVG RESOURCES: the application icon at the sizes launchers and window
//     lists ask for: RESOURCES/orvelle.png (256 px, the launcher tile's) and
//     RESOURCES/icons/hicolor/<n>x<n>/apps/orvelle.png.
//   orvelle-svg-png art FOLDER SVG...: each of the client's pictures as FOLDER/NAME.png at the
//     size its file gives and FOLDER/NAME@2x.png at twice that, so that the client can show them
//     without loading the SVG renderer.

#include <cstdio>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>

namespace {

namespace fs = std::filesystem;

// Not keeping the aspect ratio: the client stretches to the same size.
bool renderSvg(const char *svg, int width, int height, const fs::path &output)
{
    std::error_code ec;
    fs::create_directories(output.parent_path(), ec);
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_scale(svg, width, height, FALSE, &error);
    if (pixbuf && gdk_pixbuf_save(pixbuf, output.c_str(), "png", &error, nullptr)) {
        g_object_unref(pixbuf);
        return true;
    }
    std::fprintf(stderr, "orvelle-svg-png: %s: %s\n", output.c_str(), error ? error->message : "cannot render");
    if (error)
        g_error_free(error);
    if (pixbuf)
        g_object_unref(pixbuf);
    return false;
}

bool renderIcon(const char *svg, const fs::path &resources)
{
    bool ok = renderSvg(svg, 256, 256, resources / "orvelle.png");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        ok = renderSvg(svg, size, size, resources / "icons" / "hicolor" / folder / "apps" / "orvelle.png") && ok;
    }
    return ok;
}

bool renderArt(const char *svg, const fs::path &folder)
{
    int width = 0;
    int height = 0;
    if (!gdk_pixbuf_get_file_info(svg, &width, &height) || width <= 0 || height <= 0) {
        std::fprintf(stderr, "orvelle-svg-png: %s: no size\n", svg);
        return false;
    }
    const std::string name = fs::path(svg).stem().string();
    return renderSvg(svg, width, height, folder / (name + ".png")) &&
           renderSvg(svg, width * 2, height * 2, folder / (name + "@2x.png"));
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "icon" && argc == 4)
        return renderIcon(argv[2], argv[3]) ? 0 : 1;
    if (mode == "art" && argc >= 3) {
        bool ok = true;
        for (int i = 3; i < argc; ++i)
            ok = renderArt(argv[i], argv[2]) && ok;
        return ok ? 0 : 1;
    }
    std::fprintf(stderr, "usage: orvelle-svg-png icon SVG RESOURCES | art FOLDER SVG...\n");
    return 2;
}
