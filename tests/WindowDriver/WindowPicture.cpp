/*
 * Reads a window's pixels and icon from the X server and searches the pixels for colours. capture
 * and iconWidth take the window id as decimal text and open a connection for the one call, so
 * calls share no state. A captured Picture is plain memory: largestBand finds rows in it and
 * runsInRow splits one row into columns, both through a ColourTest such as colourNear makes.
 */
#include "tests/WindowDriver/WindowPicture.hpp"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <gdk-pixbuf/gdk-pixbuf.h>

namespace WindowPicture {

std::optional<Picture> capture(const std::string &window)
{
    // Text that does not start with a number, the empty one included, gives 0, which stands for no
    // window here.
    const Window xid = std::strtoul(window.c_str(), nullptr, 10);
    if (!xid)
        return std::nullopt;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return std::nullopt;
    std::optional<Picture> picture;
    XWindowAttributes attributes{};
    // XGetImage on a window that is not viewable is a BadMatch error, which Xlib's default handler
    // answers by ending the process, so the map state is checked first.
    if (XGetWindowAttributes(display, xid, &attributes) && attributes.map_state == IsViewable) {
        if (XImage *image = XGetImage(display, xid, 0, 0, unsigned(attributes.width), unsigned(attributes.height),
                                      AllPlanes, ZPixmap)) {
            picture.emplace();
            picture->width = attributes.width;
            picture->height = attributes.height;
            picture->pixels.reserve(std::size_t(attributes.width) * std::size_t(attributes.height));
            // The order is the one Picture::at counts on. The mask drops what a pixel holds above
            // its low 24 bits.
            for (int y = 0; y < attributes.height; ++y)
                for (int x = 0; x < attributes.width; ++x)
                    picture->pixels.push_back(std::uint32_t(XGetPixel(image, x, y) & 0xffffff));
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return picture;
}

int iconWidth(const std::string &window)
{
    const Window xid = std::strtoul(window.c_str(), nullptr, 10);
    Display *display = xid ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return 0;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    int widest = 0;
    if (XGetWindowProperty(display, xid, XInternAtom(display, "_NET_WM_ICON", False), 0, 1L << 24, False,
                           XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
        data && format == 32) {
        // Pictures one after another: width, height, then their pixels (longs, as Xlib gives them).
        const auto *values = reinterpret_cast<const unsigned long *>(data);
        // A 16 by 16 picture takes 2 + 256 = 258 values, so the next width stands at index 258.
        // The condition asks for both size values before either is read.
        for (unsigned long at = 0; at + 2 <= count;) {
            const unsigned long width = values[at], height = values[at + 1];
            widest = std::max(widest, int(width));
            at += 2 + width * height;
        }
    }
    if (data)
        XFree(data);
    XCloseDisplay(display);
    return widest;
}

bool near(std::uint32_t colour, std::uint32_t wanted, int tolerance)
{
    // Blue, green and red are compared apart. For 0x102030 against 0x102637 at tolerance 6, green
    // differs by 6 and would pass, but blue differs by 7, so the answer is false.
    for (int shift : {0, 8, 16}) {
        const int a = int((colour >> shift) & 0xff), b = int((wanted >> shift) & 0xff);
        if (std::abs(a - b) > tolerance)
            return false;
    }
    return true;
}

ColourTest colourNear(std::uint32_t wanted, int tolerance)
{
    return [wanted, tolerance](std::uint32_t colour) { return near(colour, wanted, tolerance); };
}

Area largestBand(const Picture &picture, const ColourTest &test, int minimumPerRow, int fromY)
{
    Area best, current;
    // The loop runs one row past the picture; that row counts no pixels and so ends a band
    // touching the bottom edge. This needs minimumPerRow to be at least 1, or the empty row would
    // pass too.
    for (int y = std::max(fromY, 0); y <= picture.height; ++y) {
        int count = 0, left = picture.width, right = -1;
        if (y < picture.height) {
            for (int x = 0; x < picture.width; ++x) {
                if (test(picture.at(x, y))) {
                    ++count;
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
            }
        }
        if (count >= minimumPerRow) {
            if (current.empty())
                current = Area{left, y, right, y, 0};
            current.left = std::min(current.left, left);
            current.right = std::max(current.right, right);
            current.bottom = y;
            current.count += count;
        } else if (!current.empty()) {
            // Largest goes by passing pixels, not height: 2 rows of 50 beat 10 rows of 5. On a tie
            // the upper band stays.
            if (current.count > best.count)
                best = current;
            current = Area{};
        }
    }
    return best;
}

std::vector<Area> runsInRow(const Picture &picture, int y, int left, int right, const ColourTest &test, int gap)
{
    std::vector<Area> runs;
    if (y < 0 || y >= picture.height)
        return runs;
    for (int x = std::max(left, 0); x <= std::min(right, picture.width - 1); ++x) {
        if (!test(picture.at(x, y)))
            continue;
        // With gap 3 and a run ending at column 10, a hit at 13 joins it (two blank columns
        // between) and one at 14 starts a new run.
        if (runs.empty() || x - runs.back().right > gap)
            runs.push_back(Area{x, y, x, y, 0});
        runs.back().right = x;
        ++runs.back().count;
    }
    return runs;
}

bool savePNG(const Picture &picture, const std::filesystem::path &path)
{
    if (picture.width <= 0 || picture.height <= 0)
        return false;
    std::error_code ignored;
    // A folder that could not be made shows up as a failed save below.
    std::filesystem::create_directories(path.parent_path(), ignored);
    GdkPixbuf *pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, picture.width, picture.height);
    if (!pixbuf)
        return false;
    guchar *data = gdk_pixbuf_get_pixels(pixbuf);
    // Rows may be padded beyond width * 3 bytes, so each one is found by the stride.
    const int stride = gdk_pixbuf_get_rowstride(pixbuf);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const std::uint32_t colour = picture.at(x, y);
            guchar *pixel = data + y * stride + x * 3;
            pixel[0] = guchar(colour >> 16);
            pixel[1] = guchar(colour >> 8);
            pixel[2] = guchar(colour);
        }
    const bool saved = gdk_pixbuf_save(pixbuf, path.c_str(), "png", nullptr, nullptr);
    g_object_unref(pixbuf);
    return saved;
}

} // namespace WindowPicture
