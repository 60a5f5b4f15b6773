// orvelle-warning-pdf OUTPUT: draws the one-page note that the client leaves in its install
// folder, asking people not to move the games by hand. Run at build time.

#include <cairo-pdf.h>
#include <cairo.h>
#include <cstdio>

// Draws a fixed A4 page straight to the path in argv[1]: a coloured title band first, then the
// body text below it. Cairo calls go unchecked as they are made, because cairo keeps errors in its
// objects and turns later drawing into no-ops. The exit code is 2 for wrong usage and 1 for a
// cairo error.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: orvelle-warning-pdf OUTPUT\n");
        return 2;
    }
    constexpr double width = 595, height = 842; // A4 in points
    cairo_surface_t *surface = cairo_pdf_surface_create(argv[1], width, height);
    cairo_t *cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.17, 0.29, 0.43);
    // The origin is the top left corner and y grows downwards, so this band covers y 0 to 110 and
    // the title baseline at 68 falls inside it.
    cairo_rectangle(cr, 0, 0, width, 110);
    cairo_fill(cr);
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_font_size(cr, 30);
    cairo_move_to(cr, 48, 68);
    cairo_show_text(cr, "Please don't move these files");
    const char *lines[] = {
        "The Orvelle app keeps the games and demos you get from the store",
        "in this folder, and finds them here when you play.",
        "",
        "If you move, rename or delete anything here by hand, the app",
        "may no longer find your games. To remove a game, use My Games",
        "in the Orvelle app. To keep your games somewhere else, choose",
        "a new folder in the app's preferences: it moves them for you.",
    };
    cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.13);
    cairo_set_font_size(cr, 15);
    double y = 170;
    for (const char *line : lines) {
        cairo_move_to(cr, 48, y);
        cairo_show_text(cr, line);
        // The empty string draws nothing but still advances y, which makes the paragraph gap;
        // seven entries put the last baseline at 170 + 6 * 24 = 314.
        y += 24;
    }
    cairo_show_page(cr);
    // The context holds its own reference, so the surface outlives it.
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "orvelle-warning-pdf: %s\n", cairo_status_to_string(status));
        return 1;
    }
    return 0;
}
