/*
 * Draws a small set of PDF manuals into memory and serves them by name through one prefix route.
 * The constructor fills the document map before it adds the route, and nothing changes the map
 * afterwards, so handlers read it without a lock. The delays can change while requests run and are
 * guarded by the mutex.
 */
#include "tools/standin-store/StandinManuals.hpp"

#include <cairo-pdf.h>
#include <cairo.h>
#include <chrono>
#include <thread>

namespace OrvelleStandin {

namespace {

// Cairo calls this whenever it has output ready, possibly many times for one document, so the
// bytes are appended to the string that the closure points to.
cairo_status_t appendBytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

const std::map<std::string, std::string> &StandinManuals::titles()
{
    static const std::map<std::string, std::string> names{
        {"quest", "Quest for the Lantern"}, {"racer", "Harbour Racer"}, {"slow", "Slow Manual"}};
    return names;
}

// The surface writes into the local string through appendBytes, so the string has to outlive the
// surface. The page is 612 x 792 points, which is 8.5 x 11 inches at 72 points to the inch.
std::string StandinManuals::manualPDF(const std::string &title, int pages)
{
    std::string bytes;
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(appendBytes, &bytes, 612, 792);
    cairo_t *context = cairo_create(surface);
    for (int page = 1; page <= pages; ++page) {
        cairo_set_source_rgb(context, 0.15, 0.2, 0.45);
        cairo_rectangle(context, 0, 0, 612, 90);
        cairo_fill(context);
        cairo_set_source_rgb(context, 1, 1, 1);
        cairo_select_font_face(context, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        cairo_set_font_size(context, 30);
        cairo_move_to(context, 48, 58);
        cairo_show_text(context, title.c_str());
        cairo_set_source_rgb(context, 0.1, 0.1, 0.1);
        cairo_select_font_face(context, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(context, 14);
        for (int line = 0; line < 20; ++line) {
            const std::string text = "Page " + std::to_string(page) + ", line " + std::to_string(line + 1) +
                                     ": press Space to jump, arrows to run.";
            // Baselines run from 140 for the first line to 140 + 19 * 26 = 634 for the last, below
            // the 90-point title band and inside the page height of 792.
            cairo_move_to(context, 48, 140 + line * 26);
            cairo_show_text(context, text.c_str());
        }
        // Ends the page and starts a blank one; without it the next round would draw over the same
        // page.
        cairo_show_page(context);
    }
    cairo_destroy(context);
    // Finishing the surface writes out the rest of the document, so it must come before the string
    // is returned.
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    return bytes;
}

StandinManuals::StandinManuals(StandinStore &store) : store_(store)
{
    for (const auto &[name, title] : titles())
        documents_[name] = manualPDF(title, name == "quest" ? 2 : 1);
    documents_["broken"] = "%PDF-1.4 this is no document";
    store_.route(
        "GET", "/manuals/",
        [this](const StandinRequest &request) {
            std::string name = request.path.substr(std::string("/manuals/").size());
            // Needs at least one character before the extension: "quest.pdf" becomes "quest",
            // while ".pdf" alone gets 404.
            if (name.size() <= 4 || name.substr(name.size() - 4) != ".pdf")
                return StandinResponse::text("not found", 404);
            name.resize(name.size() - 4);
            const auto document = documents_.find(name);
            if (document == documents_.end())
                return StandinResponse::text("not found", 404);
            double delay = 0;
            {
                std::lock_guard lock(mutex_);
                if (auto found = delays_.find(name); found != delays_.end())
                    delay = found->second;
            }
            if (delay > 0)
                std::this_thread::sleep_for(std::chrono::duration<double>(delay));
            return StandinResponse::withContentType("application/pdf", document->second);
        },
        PathMatch::Prefix);
}

StandinManuals::~StandinManuals()
{
    // Waits for calls under way, including one sleeping through its delay, before the maps they
    // read are destroyed.
    store_.unroute("GET", "/manuals/", PathMatch::Prefix);
}

void StandinManuals::setDelay(const std::string &name, double seconds)
{
    std::lock_guard lock(mutex_);
    delays_[name] = seconds;
}

} // namespace OrvelleStandin
