/*
 * Installs routes for a news feed, two pictures, a sink for reports and an install page. The feed
 * points back at the store's own pictures and pages, while the page's script calls the helper's
 * local port straight from the browser, so that request does not pass through the store. The feed
 * handler keeps a reference to the store, which therefore has to outlive the route.
 */
#include "tools/standin-store/StandinHelperPages.hpp"

#include <nlohmann/json.hpp>

namespace OrvelleStandin {

namespace {

// The literal needs its own delimiter: the gradient reference in the text ends in a parenthesis
// and a quote, which would close a plain raw string.
const char *bannerSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="360" height="200" viewBox="0 0 360 200">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="#1f3b57"/>
<stop offset="1" stop-color="#5b8fc2"/></linearGradient></defs>
<rect width="360" height="200" rx="16" fill="url(#g)"/>
<text x="24" y="70" font-family="sans-serif" font-size="30" font-weight="bold" fill="#fff">Stand-in Quest</text>
<text x="24" y="104" font-family="sans-serif" font-size="17" fill="#e6eef7">Now in the store: 50% off this week</text>
</svg>)svg";

const char *newsSvg =
    R"svg(<svg xmlns="http://www.w3.org/2000/svg" width="340" height="120" viewBox="0 0 340 120">
<rect width="340" height="120" rx="8" fill="#24384c"/><circle cx="60" cy="60" r="36" fill="#f2b33d"/>
<text x="112" y="68" font-family="sans-serif" font-size="20" fill="#fff">Spring update</text></svg>)svg";

} // namespace

std::string StandinHelperPages::newsFeed(const StandinStore &store)
{
    // Braced lists of pairs that start with a string become JSON objects. The first entry carries
    // full addresses, the second bare paths, so a client has to cope with both.
    const nlohmann::json feed = nlohmann::json::array({
        {{"NewsID", 1001},
         {"Title", "Spring update"},
         {"Body", "The store has a new look and forty new games."},
         {"Image", store.url("/helper/promo/news.svg")},
         {"LaunchURL", store.url("/")},
         {"Expires", 0}},
        {{"FeedID", 1002},
         {"Image", "/helper/promo/banner.svg"},
         {"Destination", "ovlapp"},
         {"LocationURL", "/product/1001"},
         {"ProductID", "1001"},
         {"Important", 0},
         {"Expires", 0}},
    });
    return feed.dump();
}

void StandinHelperPages::install(StandinStore &store, std::uint16_t helperPortNumber)
{
    store.route("GET", "/helper/news.json", [&store](const StandinRequest &) {
        return StandinResponse::withContentType("application/json", newsFeed(store));
    });
    store.route("GET", "/helper/promo/banner.svg", [](const StandinRequest &) {
        return StandinResponse::withContentType("image/svg+xml", bannerSvg);
    });
    store.route("GET", "/helper/promo/news.svg", [](const StandinRequest &) {
        return StandinResponse::withContentType("image/svg+xml", newsSvg);
    });
    store.route(
        "GET", "/helper/report/", [](const StandinRequest &) { return StandinResponse::text(""); },
        PathMatch::Prefix);
    // Captured by value below, because this local is gone by the time a request comes.
    const std::string endpoint = "http://127.0.0.1:" + std::to_string(helperPortNumber);
    store.route("GET", "/helper/install", [endpoint](const StandinRequest &) {
        // Page and helper have different origins, so the browser lets the script read the reply
        // only if the helper permits it by CORS; a refusal ends in catch, just like a helper that
        // is not running. An HTTP error status does not: its text goes through the AOK test.
        return StandinResponse::html(
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Stand-in Quest</title></head><body>"
            "<h1>Stand-in Quest</h1><p>Have Orvelle installed? Get the game straight into it.</p>"
            "<button id=\"install\">Install in Orvelle</button> <span id=\"result\"></span>"
            "<script>document.getElementById('install').onclick = function () {"
            " fetch('" +
            endpoint + "/installgame.html?pid=" + installProductID +
            "', {method: 'GET', mode: 'cors'})"
            " .then(function (r) { return r.text(); })"
            " .then(function (t) { document.getElementById('result').textContent ="
            " t.indexOf('AOK') === 0 ? 'Sent to Orvelle' : 'Orvelle did not answer'; })"
            " .catch(function () { document.getElementById('result').textContent = 'Orvelle Helper is not "
            "running'; });"
            "};</script></body></html>");
    });
}

} // namespace OrvelleStandin
