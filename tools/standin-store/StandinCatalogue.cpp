/*
 * Serves a small store whose pages, downloads and client-action answers depend on who is signed
 * in. Signing in stores a random token in a session map and sends it as a cookie; later requests
 * are matched to a user by that cookie, and the user's details go out as response headers. The
 * same details reach the page bridge as a script message, built from those headers. Products,
 * sessions and launch settings share one mutex, which is not recursive, so helpers that lock it
 * are called before a caller takes it. Handlers hold a pointer to the catalogue, and its
 * destructor removes them.
 */
#include "tools/standin-store/StandinCatalogue.hpp"

#include "tools/standin-store/StandinAccountPages.hpp"

#include <cairo.h>
#include <cctype>
#include <chrono>
#include <glib.h>
#include <random>
#include <string_view>
#include <thread>

namespace OrvelleStandin {

namespace {

// Passes the size explicitly, so a zero byte inside the text is encoded too; "Ann" gives "QW5u".
// GLib allocates the result, which is copied and then freed here.
std::string base64(const std::string &text)
{
    gchar *encoded = g_base64_encode(reinterpret_cast<const guchar *>(text.data()), text.size());
    std::string result(encoded);
    g_free(encoded);
    return result;
}

std::string unescape(const std::string &text)
{
    std::string plus = text;
    // Pluses become spaces before the percent escapes are decoded. In the other order an escaped
    // plus would turn into a space as well; this way "a+b%2Bc" gives "a b+c".
    for (auto &c : plus)
        if (c == '+')
            c = ' ';
    gchar *decoded = g_uri_unescape_string(plus.c_str(), nullptr);
    // GLib returns null for a malformed escape such as "%zz", which becomes an empty string here;
    // g_free accepts the null.
    std::string result = decoded ? decoded : "";
    g_free(decoded);
    return result;
}

// The value of a field of a query or form text ("a=1&b=2").
std::string field(const std::string &text, const std::string &name)
{
    std::size_t start = 0;
    // Looks at one pair per turn. For "b" in "a=1&b=2" the first pair is "a=1", start moves to 4,
    // and "b=2" gives "2". The bound includes text.size(), so an empty text or a trailing "&" is
    // read as one empty pair.
    while (start <= text.size()) {
        const auto end = text.find('&', start);
        const std::string pair =
            text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const auto equals = pair.find('=');
        // Without an equals sign, substr(0, npos) is the whole pair, so a bare "flag" matches its
        // name and gives an empty value. Names are compared undecoded, and the first match wins.
        if (pair.substr(0, equals) == name)
            return equals == std::string::npos ? std::string() : unescape(pair.substr(equals + 1));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A missing field and an empty one look the same to the caller.
    return {};
}

std::string escapeHTML(const std::string &text)
{
    // The length -1 makes GLib read up to the first zero byte. Quotes and apostrophes are escaped
    // along with the angle brackets and ampersand.
    gchar *escaped = g_markup_escape_text(text.c_str(), -1);
    std::string result(escaped);
    g_free(escaped);
    return result;
}

// The nth-of-type rules count links among their siblings, so the second and third product tiles on
// the home page get their own colours and the others keep the first gradient.
constexpr const char *kStyle = R"CSS(
  body { font-family: sans-serif; margin: 0; background: #f4f1ea; color: #222; }
  header { background: #2c4a6e; color: #fff; padding: 18px 40px; display: flex; align-items: center; }
  header h1 { margin: 0; font-size: 28px; flex: 1; }
  header a { color: #fff; margin-left: 18px; font-size: 16px; }
  main { padding: 24px 40px; }
  .tile { display: inline-block; width: 220px; margin: 10px; text-decoration: none; color: #222; }
  .boxshot { width: 220px; height: 150px; border-radius: 8px; display: flex; align-items: flex-end;
             padding: 10px; box-sizing: border-box; color: #fff; font-weight: bold; font-size: 20px;
             background: linear-gradient(135deg, #c0533a, #e8a33d); }
  .tile:nth-of-type(2) .boxshot { background: linear-gradient(135deg, #2d6a4f, #95d5b2); }
  .tile:nth-of-type(3) .boxshot { background: linear-gradient(135deg, #3a0ca3, #7209b7); }
  .button { display: inline-block; padding: 14px 28px; margin: 10px 10px 0 0; border-radius: 6px;
            background: #2c4a6e; color: #fff; text-decoration: none; font-size: 18px; border: 0; }
  input { font-size: 18px; padding: 6px; margin: 6px 0 12px; width: 260px; }
)CSS";

// Only the title is escaped here; nav, body and script go in as they are, so callers escape their
// own text. The script follows the main element, so that markup is already parsed when it runs,
// and an empty script adds no tag.
std::string catalogPage(const std::string &title, const std::string &nav, const std::string &body,
                        const std::string &script = {})
{
    return "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + escapeHTML(title) +
           "</title><style>" + kStyle + "</style></head><body><header><h1>Orvelle Store</h1>" + nav +
           "</header><main>" + body + "</main>" + (script.empty() ? "" : "<script>" + script + "</script>") +
           "</body></html>";
}

// A page script telling the client through the bridge, as the store's pages do: a JSON text.
std::string bridgePost(const std::string &objectLiteral)
{
    // The argument is JavaScript source, not JSON: the page evaluates it, so an expression such as
    // location.origin works inside it, and JSON.stringify then makes the text. Where the bridge is
    // absent the script does nothing. The bridge page puts the result inside onclick='...', so it
    // must contain no single quote.
    return "(function(){var h=window.webkit&&window.webkit.messageHandlers;"
           "if(h&&h.macClientBridge){h.macClientBridge.postMessage(JSON.stringify(" +
           objectLiteral + "));}})();";
}

std::string randomToken()
{
    // One engine serves all callers, and drawing from it changes its state, so the lock covers
    // both draws.
    static std::mt19937_64 engine{std::random_device{}()};
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    // Two 64-bit numbers at 16 hex digits each, plus the closing zero, make 33 bytes. Zero padding
    // keeps each token at 32 characters, and hex digits cannot clash with the ";" that ends a
    // cookie value.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

// The store's sections the sidebar opens, each a page of its own here.
const std::vector<std::pair<std::string, std::string>> &sectionPages()
{
    // The constructor and the destructor both walk this list, so a path added here is registered
    // and removed without further changes.
    static const std::vector<std::pair<std::string, std::string>> pages{
        {"/new-releases/", "New Releases"},
        {"/top-100/", "Top 100"},
        {"/specials/", "Specials"},
        {"/pre-order/", "Pre-Order"},
        {"/genres/", "Genres"},
        {"/wishlist/", "Wishlist"},
        {"/redeem/", "Redeem"},
        {"/rewards/", "Rewards"},
        {"/gift-card/", "Buy Gift Card"},
        {"/news/", "News"},
        {"/news/top/", "Top News"},
        {"/news/all/", "All News"},
        {"/news/releases/", "Game Releases"},
        {"/news/pre-orders/", "Pre-Orders"},
        {"/news/specials/", "Specials News"},
        {"/news/reviews/", "Shopper Reviews"},
        {"/news/game-updates/", "Game Updates"},
        {"/news/client-updates/", "Client Updates"},
        {"/blog/", "Blog"},
        {"/community/", "Community"},
        {"/forum/", "Forum"},
        {"/community/features/", "Features"},
        {"/community/suggestions/", "Suggestions"},
        {"/community/polls/", "Polls"},
        {"/account/", "Account"},
        {"/support/", "Support"},
        {"/support/live/", "Live Support"},
        {"/support/store/", "Store Help"},
        {"/support/games/", "Game Help"},
        {"/support/contact/", "Contact Us"},
        {"/cart/", "Cart"}};
    return pages;
}

// Cairo may hand over the image in several pieces, so each call appends to the string behind
// closure.
cairo_status_t appendPNGBytes(void *closure, const unsigned char *data, unsigned int length)
{
    static_cast<std::string *>(closure)->append(reinterpret_cast<const char *>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

// The account's picture as the store serves pictures, a PNG: a head and shoulders on orange.
std::string avatarPNG()
{
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 56, 56);
    cairo_t *context = cairo_create(surface);
    cairo_set_source_rgb(context, 0xe4 / 255.0, 0x80 / 255.0, 0x3a / 255.0);
    cairo_paint(context);
    cairo_set_source_rgb(context, 0xfd / 255.0, 0xe3 / 255.0, 0xc8 / 255.0);
    // The head is a circle of radius 11 around (28, 22), reaching from y 11 to y 33.
    cairo_arc(context, 28, 22, 11, 0, 2 * G_PI);
    cairo_fill(context);
    cairo_save(context);
    // The shoulders are the upper half of a unit circle, since y grows downwards and the arc runs
    // from pi to 2 pi. Moved to (28, 56) and scaled by 20 and 18, it spans x 8 to 48 and peaks at
    // y 38.
    cairo_translate(context, 28, 56);
    cairo_scale(context, 20, 18);
    cairo_arc(context, 0, 0, 1, G_PI, 2 * G_PI);
    // The path was fixed under the scaled matrix when the arc was added, so restoring the matrix
    // before the fill does not change its shape.
    cairo_restore(context);
    cairo_fill(context);
    cairo_destroy(context);
    std::string bytes;
    cairo_surface_write_to_png_stream(surface, appendPNGBytes, &bytes);
    cairo_surface_destroy(surface);
    return bytes;
}

} // namespace

// Keeps references only, so the store and the endpoint must outlive the catalogue. Most handlers
// capture this, so the object has to stay at one address, which the deleted copy operations help
// to keep.
StandinCatalogue::StandinCatalogue(StandinStore &store, XmlRpcEndpoint &endpoint)
    : store_(store), endpoint_(endpoint)
{
    store_.route("GET", "/", [this](const StandinRequest &r) { return home(r); });
    StandinAccountPages::install(store_);
    store_.route("GET", "/product/", [this](const StandinRequest &r) { return product(r); });
    store_.route("GET", "/demo/", [this](const StandinRequest &r) { return diskImage(r, false); });
    store_.route("GET", "/buy/", [this](const StandinRequest &r) { return diskImage(r, true); });
    // Registered with an empty method because signIn serves both the form and its POST, and tells
    // them apart itself.
    store_.route("", "/signin/", [this](const StandinRequest &r) { return signIn(r); });
    store_.route("GET", "/signout/", [this](const StandinRequest &r) { return signOut(r); });
    store_.route("GET", "/applypurchase.php", [](const StandinRequest &r) {
        return StandinResponse::html(catalogPage(
            "Apply purchase", "", "<p>Apply purchase " + escapeHTML(field(r.query, "pid")) + "</p>"));
    });
    // Uses handle rather than route because dropping a launch needs the connection itself, not
    // just a response to return.
    store_.handle("GET", "/xapi.php", PathMatch::Exact,
                  [this](const StandinRequest &r, StandinConnection &c) {
                      const bool launch = field(r.query, "action") == "applaunch";
                      bool drop = false;
                      double delay = 0;
                      if (launch) {
                          std::lock_guard lock(mutex_);
                          // Drops are used up before delays. After failLaunches(1) and
                          // delayLaunches(1, 2.0), the first launch is dropped, the second waits
                          // two seconds and the third is answered at once. Other actions leave
                          // both counters alone.
                          if (failLaunches_ > 0) {
                              --failLaunches_;
                              drop = true;
                          } else if (delayLaunches_ > 0) {
                              --delayLaunches_;
                              delay = delaySeconds_;
                          }
                      }
                      if (drop) {
                          c.drop();
                          return;
                      }
                      // The wait happens after the lock is released, so other requests can still
                      // reach the sessions and products meanwhile.
                      if (delay > 0)
                          std::this_thread::sleep_for(std::chrono::duration<double>(delay));
                      c.send(clientAction(r));
                  });
    // A page that posts the bridge's odd cases, each from a button.
    store_.page(
        "/bridge/",
        catalogPage(
            "Bridge", "",
            "<button class=button id=object onclick='window.webkit.messageHandlers.macClientBridge."
            "postMessage({action:\"userlogout\",result:\"usernotloggedin\",callback:\"\"})'>Object</button>"
            "<button class=button id=badjson onclick='window.webkit.messageHandlers.macClientBridge."
            "postMessage(\"{not json\")'>Bad JSON</button>"
            "<button class=button id=uid onclick='" +
                bridgePost("{action:\"userupdated\",result:\"userloggedin\",callback:\"\",uid:\"2001\"}") +
                "'>uid</button>"
                "<button class=button id=numbers onclick='" +
                bridgePost("{action:\"userupdated\",result:\"userloggedin\",callback:\"\",uid:2002,points:5,"
                           "uname64:null}") +
                "'>Numbers</button>"
                "<button class=button id=fileurl onclick='" +
                bridgePost("{action:\"requestURLWithString\",url:\"file:///etc/passwd\"}") +
                "'>File URL</button>"
                "<button class=button id=storeurl onclick='" +
                bridgePost("{action:\"requestURLWithString\",url:location.origin+\"/product/?pid=3001\"}") +
                "'>Store URL</button>"));
    // The paths "/wishlist/", "/account/" and "/support/" are in this list and were also
    // registered by StandinAccountPages::install above, so the order of the two steps matters for
    // them.
    for (const auto &[path, title] : sectionPages())
        store_.page(path, catalogPage(title, "", "<h1 id=section>" + escapeHTML(title) + "</h1>"));
    store_.page("/avatar/", avatarPNG(), "image/png");
    // The review window the client opens for a product ("pid" in the query).
    store_.page("/review/", catalogPage("Write a Review", "", "<h1 id=review>Write a Review</h1>"));
    // Gives the whitelist method an answer from the start, with this store's host as its one
    // prefix.
    setWhitelist({store_.host()});
}

// The handlers registered with this would otherwise point at a destroyed object if the store went
// on serving.
StandinCatalogue::~StandinCatalogue()
{
    for (const char *path :
         {"/", "/product/", "/demo/", "/buy/", "/signout/", "/applypurchase.php", "/bridge/"})
        store_.unroute("GET", path, PathMatch::Exact);
    // The method has to be the empty one used at registration, not "GET".
    store_.unroute("", "/signin/", PathMatch::Exact);
    store_.unroute("GET", "/xapi.php", PathMatch::Exact);
    for (const auto &[path, title] : sectionPages())
        store_.unroute("GET", path, PathMatch::Exact);
    store_.unroute("GET", "/avatar/", PathMatch::Exact);
    store_.unroute("GET", "/review/", PathMatch::Exact);
}

// Products appear on the home page in the order they were added. If two share an ID, both get a
// tile, but productWithID finds the first.
void StandinCatalogue::addProduct(CatalogueProduct product)
{
    std::lock_guard lock(mutex_);
    products_.push_back(std::move(product));
}

void StandinCatalogue::setLaunchResult(std::string result)
{
    // Locked because a launch request may be reading the result on another thread; clientAction
    // copies it under the same mutex.
    std::lock_guard lock(mutex_);
    launchResult_ = std::move(result);
}

void StandinCatalogue::failLaunches(int count)
{
    std::lock_guard lock(mutex_);
    // Replaces whatever is left of an earlier count, so 0 ends the failures.
    failLaunches_ = count;
}

void StandinCatalogue::delayLaunches(int count, double seconds)
{
    std::lock_guard lock(mutex_);
    // Count and length are set under one lock, so a launch cannot pair a new count with an old
    // delay. With 0 seconds a launch still uses up one count but does not wait.
    delayLaunches_ = count;
    delaySeconds_ = seconds;
}

void StandinCatalogue::setWhitelist(std::vector<std::optional<std::string>> prefixes)
{
    std::vector<XmlRpcRecordEntry> entries;
    // Each element gives one record in the same order, and an empty optional still gives one,
    // holding a "note" instead of a "prefix". An empty list therefore answers with no records at
    // all.
    for (const auto &prefix : prefixes) {
        XmlRpcRecordEntry entry;
        if (prefix)
            entry.record = {{"prefix", *prefix}};
        else
            entry.record = {{"note", "no prefix"}};
        entries.push_back(entry);
    }
    endpoint_.answer("client.urlWhitelist", XmlRpcAnswer::records(entries));
}

std::optional<std::string> StandinCatalogue::signedInUser() const
{
    // This is the name from the latest successful sign-in, not one looked up from a cookie;
    // signOut clears it when it recognises the user.
    std::lock_guard lock(mutex_);
    return lastSignedIn_;
}

// Finds the session cookie in the Cookie header and looks its value up in sessions_. It locks
// mutex_ itself, so a caller already holding that mutex would deadlock.
std::optional<std::string> StandinCatalogue::userOf(const StandinRequest &request) const
{
    const auto cookies = request.header("Cookie");
    if (!cookies)
        return std::nullopt;
    const std::string prefix = std::string(kSignInCookie) + "=";
    std::size_t at = 0;
    while ((at = cookies->find(prefix, at)) != std::string::npos) {
        // The name must begin the header or follow a space or semicolon, so a cookie whose name
        // merely ends in the same letters is passed over.
        if (at == 0 || (*cookies)[at - 1] == ' ' || (*cookies)[at - 1] == ';') {
            const auto start = at + prefix.size();
            // In "a=1; BinkC=ab12; c=3" the name is at 5, the value starts at 11 and the next
            // semicolon is at 15, which gives "ab12". With no semicolon after it, the count is
            // huge and substr stops at the end of the header.
            const std::string token = cookies->substr(start, cookies->find(';', start) - start);
            std::lock_guard lock(mutex_);
            if (auto found = sessions_.find(token); found != sessions_.end())
                return found->second;
        }
        // An unknown token does not end the search; a later cookie of the same name may still
        // match.
        at += prefix.size();
    }
    return std::nullopt;
}

std::vector<std::pair<std::string, std::string>>
StandinCatalogue::userHeaders(const std::optional<std::string> &user) const
{
    // With nobody signed in, a single empty UID header is sent, so the client is told there is no
    // user rather than told nothing.
    if (!user)
        return {{"X-OVLCLIENT-UID", ""}};
    // The whole account, as the toolbar shows it.
    return {{"X-OVLCLIENT-UID", userID(*user)},
            {"X-OVLCLIENT-UNAME64", base64(*user)},
            {"X-OVLCLIENT-UAVATAR", store_.baseURL() + "avatar/"},
            {"X-OVLCLIENT-SUBSCRIBER", "no"},
            {"X-OVLCLIENT-WISHITEMS", "3"},
            {"X-OVLCLIENT-POINTS", "150"},
            {"X-OVLCLIENT-POINTSETTING", "1000"},
            {"X-OVLCLIENT-BANK", "12.5"}};
}

StandinResponse StandinCatalogue::home(const StandinRequest &request) const
{
    // Called before the block below takes the mutex, because userOf locks it as well.
    const auto user = userOf(request);
    std::string nav =
        user ? "<span id=user>" + escapeHTML(*user) + "</span><a id=signout-link href=/signout/>Sign out</a>"
             : "<a id=signin-link href=/signin/>Sign in</a>";
    // The cart page opens its windows with window.open (served where StandinPopUps runs).
    nav += "<a id=cart-link href=/popups/opener/>Cart</a>";
    std::string tiles;
    {
        // The lock covers only the walk over the products. A product "3001" gives a tile with the
        // id "tile-3001" that links to "/product/?pid=3001".
        std::lock_guard lock(mutex_);
        for (const auto &p : products_)
            tiles += "<a class=tile id=tile-" + p.productID + " href=/product/?pid=" + p.productID +
                     "><div class=boxshot>" + escapeHTML(p.title) + "</div></a>";
    }
    return StandinResponse::html(
        catalogPage("Orvelle Store", nav, "<p>Games for your computer.</p>" + tiles));
}

// Returns a copy, so callers can use the product after the lock is gone, even if addProduct moves
// the list in memory.
std::optional<CatalogueProduct> StandinCatalogue::productWithID(const std::string &productID) const
{
    std::lock_guard lock(mutex_);
    for (const auto &p : products_)
        if (p.productID == productID)
            return p;
    return std::nullopt;
}

StandinResponse StandinCatalogue::product(const StandinRequest &request) const
{
    const std::string pid = field(request.query, "pid");
    const auto found = productWithID(pid);
    if (!found)
        return StandinResponse::html(catalogPage("Not found", "", "<p>No such product.</p>"), 404);
    const bool signedIn = userOf(request).has_value();
    std::string body = "<h2 id=title>" + escapeHTML(found->title) + "</h2><div class=boxshot>" +
                       escapeHTML(found->title) + "</div><a class=button id=get-demo href=/demo/?pid=" + pid +
                       ">Get the demo</a>";
    // Hiding the button is only for the page; diskImage checks for a user again when "/buy/" is
    // requested.
    if (signedIn)
        body += "<a class=button id=buy href=/buy/?pid=" + pid + ">Buy</a>";
    return StandinResponse::html(catalogPage(found->title, "<a href=/>Home</a>", body));
}

StandinResponse StandinCatalogue::diskImage(const StandinRequest &request, bool purchase) const
{
    const std::string pid = field(request.query, "pid");
    const auto found = productWithID(pid);
    const auto user = userOf(request);
    // An unknown product and a purchase without a user get the same 404 page. A demo needs no
    // user.
    if (!found || (purchase && !user))
        return StandinResponse::html(catalogPage("Not found", "", "<p>Nothing to download.</p>"), 404);
    StandinResponse response =
        StandinResponse::withContentType("application/x-apple-diskimage", "disk image");
    if (purchase) {
        // Assigning replaces the whole header list, so this comes before the user headers are
        // added, and the content type is put back at the end.
        response.headers = {{"X-OVLCLIENT-ACTION", "orderinstall"}, {"X-OVLCLIENT-OID", found->orderID}};
    } else {
        response.headers = {{"X-OVLCLIENT-ACTION", "downloadfile"},
                            {"X-OVLCLIENT-PID", pid},
                            {"X-OVLCLIENT-TITLE64", base64(found->title)},
                            {"X-OVLCLIENT-TYPE", "demo"},
                            {"X-OVLCLIENT-CPUREQ", "intel"},
                            {"X-OVLCLIENT-CPUARCH", "0"},
                            {"X-OVLCLIENT-DEMOISFULL", "0"}};
    }
    // The returned list lives until the loop ends and belongs to nobody else, so its strings can
    // be moved out.
    for (auto &header : userHeaders(user))
        response.headers.push_back(std::move(header));
    response.headers.emplace_back("Content-Type", "application/x-apple-diskimage");
    return response;
}

StandinResponse StandinCatalogue::clientAction(const StandinRequest &request)
{
    const std::string action = field(request.query, "action");
    const auto user = userOf(request);
    if (action == "applaunch") {
        // The launch answer is a blank page carrying the launch result and the account.
        StandinResponse response = StandinResponse::html("<!DOCTYPE html><html><body></body></html>");
        std::string launchResult;
        {
            // Copies the result under the lock and builds the response outside it.
            std::lock_guard lock(mutex_);
            launchResult = launchResult_;
        }
        response.headers.emplace_back("X-OVLCLIENT-ACTION", "applaunch");
        response.headers.emplace_back("X-OVLCLIENT-RESULT", launchResult);
        for (auto &header : userHeaders(user))
            response.headers.push_back(std::move(header));
        return response;
    }
    // The result follows from the action alone, not from the session: "userlogin" without a valid
    // cookie still reports "userloggedin", with an empty UID header beside it. An action not in
    // the table is echoed back with "unknown".
    static const std::map<std::string, std::string> results{{"userlogin", "userloggedin"},
                                                            {"userlogout", "usernotloggedin"},
                                                            {"userupdated", "userloggedin"},
                                                            {"checkoutcomplete", "saved"},
                                                            {"loginrequired", "userloggedin"}};
    std::string result = "unknown";
    if (auto found = results.find(action); found != results.end())
        result = found->second;
    // Asked to sign in while nobody is: the sign-in page, which answers afterwards.
    if (action == "loginrequired" && !user)
        return StandinResponse::html(
            catalogPage("Sign in", "", "<p>Please <a id=signin-link href=/signin/>sign in</a>.</p>"));
    StandinResponse response = StandinResponse::withContentType("application/x-ovlclient-api", "");
    // The callback and param fields of the query are returned decoded, and are empty when the
    // request has none.
    response.headers = {{"Content-Type", "application/x-ovlclient-api"},
                        {"X-OVLCLIENT-ACTION", action},
                        {"X-OVLCLIENT-RESULT", result},
                        {"X-OVLCLIENT-CALLBACK", field(request.query, "callback")},
                        {"X-OVLCLIENT-PARAMETER", field(request.query, "param")}};
    for (auto &header : userHeaders(user))
        response.headers.push_back(std::move(header));
    return response;
}

// The page's sign-in message carries the whole account, as the store's headers name it.
std::string StandinCatalogue::signInMessage(const std::string &name) const
{
    // Builds the text of a JavaScript object for bridgePost. For "Ann" it continues with
    // uid:"1003",uname64:"QW5u". The values are quoted without escaping; the name itself goes in
    // only as its base64 form and its length, so a quote in it cannot end the string early.
    std::string message = "{action:\"userlogin\",result:\"userloggedin\",callback:\"\"";
    constexpr std::string_view prefix = "X-OVLCLIENT-";
    for (const auto &[header, value] : userHeaders(name)) {
        // Cuts the first 12 characters without checking them, so each name from userHeaders must
        // start with the prefix, and the rest must work as an object key: "X-OVLCLIENT-UID"
        // becomes "uid".
        std::string key = header.substr(prefix.size());
        // The cast to unsigned char is needed because tolower is undefined for negative values
        // other than EOF.
        for (auto &c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        message += "," + key + ":\"" + value + "\"";
    }
    return message + "}";
}

StandinResponse StandinCatalogue::signIn(const StandinRequest &request)
{
    // Any method other than POST shows the form, whose submit comes back to this same path.
    if (request.method != "POST")
        return StandinResponse::html(
            catalogPage("Sign in", "<a href=/>Home</a>",
                        "<form method=post action=/signin/ id=signin-form><label>Name<br><input id=username "
                        "name=username "
                        "autofocus></label><br><label>Password<br><input id=password name=password "
                        "type=password></label><br>"
                        "<button class=button id=signin-submit type=submit>Sign in</button></form>"));
    // Only the name is read from the form; the password plays no part in the answer.
    const std::string name = field(request.body, "username");
    if (name.empty())
        return StandinResponse::html(
            catalogPage("Sign in", "<a href=/>Home</a>", "<p id=error>Enter a name.</p>"), 400);
    const std::string token = randomToken();
    {
        // The session is stored before the response is returned, so the first request that carries
        // the new cookie already finds it.
        std::lock_guard lock(mutex_);
        sessions_[token] = name;
        lastSignedIn_ = name;
    }
    // This page uses the posted name directly, since the request that asked for it did not yet
    // carry the new cookie. Its script tells the client about the sign-in as the page loads.
    StandinResponse response = StandinResponse::html(catalogPage(
        "Signed in",
        "<span id=user>" + escapeHTML(name) + "</span><a id=signout-link href=/signout/>Sign out</a>",
        "<p id=welcome>Welcome, " + escapeHTML(name) + ".</p><a class=button id=home-link href=/>Store</a>",
        bridgePost(signInMessage(name))));
    // Max-Age is 30 days in seconds (30 * 86400). HttpOnly keeps the cookie from page scripts,
    // which is no hindrance here because the bridge message does not contain the token.
    response.headers.emplace_back("Set-Cookie", std::string(kSignInCookie) + "=" + token +
                                                    "; Path=/; Max-Age=2592000; HttpOnly");
    return response;
}

StandinResponse StandinCatalogue::signOut(const StandinRequest &request)
{
    // userOf has released the mutex by the time it returns, so it can be locked again here. It
    // returned a copy of the name, which stays valid while the entries are erased.
    if (const auto user = userOf(request)) {
        std::lock_guard lock(mutex_);
        // Ends all of this user's sessions, not just the one whose cookie was sent. erase returns
        // the next entry, so the loop does not step past a removed one.
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = it->second == *user ? sessions_.erase(it) : std::next(it);
        lastSignedIn_.reset();
    }
    // The page and its logout message are the same whether or not a session was found, so signing
    // out twice does no harm.
    StandinResponse response = StandinResponse::html(catalogPage(
        "Signed out", "<a id=signin-link href=/signin/>Sign in</a>", "<p id=bye>You are signed out.</p>",
        bridgePost("{action:\"userlogout\",result:\"usernotloggedin\",callback:\"\"}")));
    // Max-Age=0 makes the browser delete the cookie; the path must equal the one set at sign-in,
    // or the browser would treat it as another cookie.
    response.headers.emplace_back("Set-Cookie", std::string(kSignInCookie) + "=; Path=/; Max-Age=0");
    return response;
}

// Static because these pages are fixed: they use no session, product or lock, so no catalogue is
// needed for the foreign store. The home page, "/demo/" and "/xapi.php" reuse paths and header
// names of the catalogue, and the logout messages arrive without anyone having signed out.
void StandinCatalogue::serveForeignSite(StandinStore &foreign)
{
    foreign.page("/",
                 catalogPage("Elsewhere", "", "<p id=foreign>Another site.</p>",
                             bridgePost("{action:\"userlogout\",result:\"usernotloggedin\",callback:\"\"}")));
    foreign.page("/frame/",
                 "<!DOCTYPE html><html><body><p id=framed>Framed from elsewhere.</p></body></html>");
    foreign.page("/demo/", "disk image", "application/x-apple-diskimage",
                 {{"X-OVLCLIENT-ACTION", "downloadfile"},
                  {"X-OVLCLIENT-PID", "6666"},
                  {"X-OVLCLIENT-TYPE", "demo"},
                  {"X-OVLCLIENT-UID", ""}});
    foreign.page("/xapi.php", "", "application/x-ovlclient-api",
                 {{"X-OVLCLIENT-ACTION", "userlogout"},
                  {"X-OVLCLIENT-RESULT", "usernotloggedin"},
                  {"X-OVLCLIENT-CALLBACK", ""}});
}

} // namespace OrvelleStandin
