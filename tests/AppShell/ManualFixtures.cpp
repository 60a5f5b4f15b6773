/*
 * Draws a simple PDF in memory and returns its bytes, so a test needs no ready-made document.
 * Cairo passes its output to a callback that appends to one string, and that string is whole only
 * once the surface is finished, so finishing must come before the return.
 */
#include "tests/AppShell/ManualFixtures.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>

namespace ManualFixtures {

std::string manualPDF(const std::string &title, int pages)
{
    std::string bytes;
    {
        // The callback keeps a reference to `bytes`, which is declared outside this block so that
        // it outlives the surface.
        auto surface = Cairo::PdfSurface::create_for_stream(
            [&bytes](const unsigned char *data, unsigned int length) {
                bytes.append(reinterpret_cast<const char *>(data), length);
                return CAIRO_STATUS_SUCCESS;
            },
            612, 792);
        auto context = Cairo::Context::create(surface);
        for (int page = 1; page <= pages; ++page) {
            // Colour and font stay set in the context from one page to the next, so each page sets
            // them again.
            context->set_source_rgb(0.15, 0.2, 0.45);
            context->rectangle(0, 0, 612, 90);
            context->fill();
            context->set_source_rgb(1, 1, 1);
            context->select_font_face("Sans", Cairo::ToyFontFace::Slant::NORMAL,
                                      Cairo::ToyFontFace::Weight::BOLD);
            context->set_font_size(30);
            context->move_to(48, 58);
            context->show_text(title);
            context->set_source_rgb(0.1, 0.1, 0.1);
            context->select_font_face("Sans", Cairo::ToyFontFace::Slant::NORMAL,
                                      Cairo::ToyFontFace::Weight::NORMAL);
            context->set_font_size(14);
            for (int line = 0; line < 20; ++line) {
                // The baselines run from 140 to 140 + 19 * 26 = 634, within the page height of
                // 792.
                context->move_to(48, 140 + line * 26);
                context->show_text("Page " + std::to_string(page) + ", line " + std::to_string(line + 1) +
                                   ": press Space to jump, arrows to run.");
            }
            context->show_page();
        }
        surface->finish();
    }
    return bytes;
}

} // namespace ManualFixtures
