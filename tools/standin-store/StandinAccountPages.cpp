/*
 * Registers fixed-title pages, a search page and a feedback endpoint on a store it is given. The
 * GET pages go through accountPage, which wraps a body in one shared layout, and text from outside
 * passes through escaped first. The handlers capture no catalogue or store, so nothing here has to
 * outlive them.
 */
#include "tools/standin-store/StandinAccountPages.hpp"

#include <utility>

namespace OrvelleStandin {

namespace {

// Works in one pass over the input, so the ampersand of an entity it has just written is not
// escaped again: "a<b&c" becomes "a&lt;b&amp;c".
std::string escaped(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Escapes the title in both places it is used, but inserts the body as markup, so callers escape
// any text they put in it.
std::string accountPage(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escaped(title) +
           "</title><style>body{font-family:sans-serif;margin:0;background:#f4f6f8;color:#1f2a36}"
           "header{background:#1f2a36;color:#fff;padding:12px 24px}main{padding:24px}</style></head><body>"
           "<header><h1>Orvelle Store</h1></header><main><h2 id=\"title\">" +
           escaped(title) + "</h2>" + body + "</main></body></html>";
}

} // namespace

void StandinAccountPages::install(StandinStore &store)
{
    const std::pair<const char *, const char *> pages[] = {
        {"/account/signin/", "Switch Account"},
        {"/account/", "Your Account"},
        {"/wishlist/", "Wishlist"},
        {"/reviews/", "Your Reviews"},
        {"/orders/", "Order History"},
        {"/orders/last/", "Your Last Order"},
        {"/releasenotes/", "Release Notes"},
        {"/tester/", "Tester"},
        {"/support/", "Customer Support"},
    };
    for (const auto &[path, title] : pages) {
        // The lambda keeps its own string, since it runs for requests after this loop and its
        // local array are gone.
        const std::string heading = title;
        store.route("GET", path, [heading](const StandinRequest &) {
            return StandinResponse::html(
                accountPage(heading, "<p>This page belongs to the store's account.</p>"));
        });
    }
    store.route("GET", "/search", [](const StandinRequest &request) {
        // The query is shown undecoded, so "q=a%20b" keeps its "%20".
        return StandinResponse::html(accountPage("Search", "<p>Results for <code id=\"query\">" +
                                                               escaped(request.query) + "</code></p>"));
    });
    store.route(
        "POST", "/feedback/", [](const StandinRequest &) { return StandinResponse::text("OK"); },
        PathMatch::Prefix);
}

} // namespace OrvelleStandin
