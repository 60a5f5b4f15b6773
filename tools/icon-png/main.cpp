// orvelle-icon-png SVG RESOURCES: renders the application icon at the sizes launchers and
// window lists ask for: RESOURCES/orvelle.png (256 px, the launcher tile's) and
// RESOURCES/icons/hicolor/<n>x<n>/apps/orvelle.png. Run at build time.

#include <cstdio>
#include <filesystem>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <string>

namespace {

bool render(const char *svg, int size, const std::filesystem::path &output)
{
    std::error_code ec;
    std::filesystem::create_directories(output.parent_path(), ec);
    GError *error = nullptr;
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_file_at_size(svg, size, size, &error);
    if (pixbuf && gdk_pixbuf_save(pixbuf, output.c_str(), "png", &error, nullptr)) {
        g_object_unref(pixbuf);
        return true;
    }
    std::fprintf(stderr, "orvelle-icon-png: %s: %s\n", output.c_str(),
                 error ? error->message : "cannot render");
    if (error)
        g_error_free(error);
    if (pixbuf)
        g_object_unref(pixbuf);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: orvelle-icon-png SVG RESOURCES\n");
        return 2;
    }
    const std::filesystem::path resources = argv[2];
    bool ok = render(argv[1], 256, resources / "orvelle.png");
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        const std::string folder = std::to_string(size) + "x" + std::to_string(size);
        ok = render(argv[1], size, resources / "icons" / "hicolor" / folder / "apps" / "orvelle.png") && ok;
    }
    return ok ? 0 : 1;
}
