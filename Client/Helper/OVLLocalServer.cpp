/*
 * Serves three local pages to web pages of accepted origins: one shows a version, one launches the
 * client and one hands over product numbers for download. The constructor registers the paths, and
 * each request then passes the origin check and the method check before its page's action runs.
 * OVLRunLocalServer() starts the listener, sleeps until it is told to stop and then closes it.
 */
#include "Client/Helper/OVLLocalServer.hpp"

#include "Client/Foundation/VDLog.hpp"

#include <algorithm>
#include <cctype>

namespace {

constexpr int maximumHeadersLooked = 40;

std::string htmlEscaped(const std::string &text)
{
    std::string escaped;
    // Goes through the input once and writes to a new string, so the ampersand of an inserted
    // entity is not escaped again: "1<2" becomes "1&lt;2".
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\'':
            escaped += "&#39;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

bool isProductID(const std::string &text)
{
    // The unsigned char matters, as isdigit() is undefined for the negative values a plain char
    // can have. The length limit bounds each number taken from the query.
    return !text.empty() && text.size() <= OVLLocalServer::maximumProductIDDigits &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

} // namespace

OVLLocalServer::OVLLocalServer(Settings settings, HandOff handOff, LaunchClient launchClient)
    : settings_(std::move(settings)), handOff_(std::move(handOff)), launchClient_(std::move(launchClient))
{
    for (const char *path : {"/version.html", "/launch.html", "/installgame.html"}) {
        // The kind is worked out once here and captured, so a path added to this list also needs a
        // number in OVLLocalPageKind() and a case in OVLHandleLocalRequest().
        const int kind = OVLLocalPageKind(path);
        server_.handle(
            path, [this, kind](const Platform::LocalHttpRequest &request, Platform::LocalHttpReply &reply) {
                return OVLHandleLocalRequest(kind, request, reply);
            });
    }
}

std::optional<std::string> OVLLocalServer::OVLRequestOrigin(const Platform::LocalHttpRequest &request)
{
    int looked = 0;
    for (const auto &[name, value] : request.headers) {
        // Looks at no more than 40 headers: the 41st, or an empty name before it, ends the search
        // as if there were no origin.
        if (name.empty() || looked++ == maximumHeadersLooked)
            break;
        if (name == "Origin") {
            std::string origin = value;
            // Lowercased for the comparison with acceptedOrigins, whose entries must therefore be
            // lowercase to match.
            std::transform(origin.begin(), origin.end(), origin.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            return origin;
        }
    }
    return std::nullopt;
}

int OVLLocalServer::OVLLocalPageKind(const std::string &path)
{
    if (path == "/version.html")
        return 1;
    if (path == "/launch.html")
        return 2;
    if (path == "/installgame.html")
        return 3;
    return 0;
}

std::vector<std::string> OVLLocalServer::productIDs(const std::string &query)
{
    std::optional<std::string> list;
    std::size_t start = 0;
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string part = query.substr(start, end - start);
        // A later pid parameter replaces an earlier one; the lists are not joined.
        if (part.rfind("pid=", 0) == 0)
            list = part.substr(4);
        start = end + 1;
    }
    std::vector<std::string> ids;
    if (!list)
        return ids;
    start = 0;
    // Splits at the encoded comma, three characters long: in "12%2C34" the mark is found at 2,
    // giving "12", and the next search starts at 5, giving "34". Parts that are not plain numbers
    // are skipped and do not count towards the maximum.
    while (start <= list->size() && ids.size() < maximumProductIDs) {
        std::size_t end = list->find("%2C", start);
        if (end == std::string::npos)
            end = list->size();
        std::string id = list->substr(start, end - start);
        if (isProductID(id))
            ids.push_back(std::move(id));
        start = end + 3;
    }
    return ids;
}

std::string OVLLocalServer::replyHead(const std::string &origin)
{
    return std::string("HTTP/1.1 200 OK\r\nServer: ") + Platform::LocalHttpServer::serverName +
           "\r\nConnection: close\r\nAccess-Control-Allow-Origin: " + origin +
           "\r\nAccess-Control-Max-Age: 3628800\r\nAccess-Control-Allow-Methods: GET, POST\r\n"
           "Content-Type: text/html; charset=utf-8\r\n\r\n";
}

std::string OVLLocalServer::versionPage(const std::string &version)
{
    return "<html><head><title>Version</title><style>th {text-align: left;}</style></head><body><h1>" +
           htmlEscaped(version.empty() ? "Unknown" : version) + "</h1></body></html>";
}

bool OVLLocalServer::OVLHandleLocalRequest(int kind, const Platform::LocalHttpRequest &request,
                            Platform::LocalHttpReply &reply)
{
    const auto origin = OVLRequestOrigin(request);
    // Comes before everything else, so a request without an accepted origin sets off no action and
    // gets nothing written here, not even a preflight answer.
    if (!origin || std::find(settings_.acceptedOrigins.begin(), settings_.acceptedOrigins.end(), *origin) ==
                       settings_.acceptedOrigins.end())
        return false;
    // A preflight learns what the page may send and nothing happens.
    if (request.method == "OPTIONS") {
        reply.write(replyHead(*origin));
        return true;
    }
    if (request.method != "GET" && request.method != "POST")
        return false;
    switch (kind) {
    case 1:
        reply.write(replyHead(*origin) + versionPage(settings_.watchedVersion));
        return true;
    case 2:
        launchClient_();
        reply.write(replyHead(*origin));
        return true;
    case 3: {
        const std::vector<std::string> ids = productIDs(request.query);
        // With no usable number there is nothing to hand over, so the request is declined instead
        // of being answered with AOK.
        if (ids.empty())
            return false;
        Platform::Dictionary entries;
        // Keyed by number, so one that is repeated in the query is handed over once.
        for (const std::string &id : ids)
            entries[id] = Platform::Value("download");
        handOff_(entries, "download");
        reply.write(replyHead(*origin) + "AOK\r\n");
        return true;
    }
    default:
        return false;
    }
}

bool OVLLocalServer::start(Platform::Error *error)
{
    Platform::LocalHttpServer::Options options;
    options.port = settings_.port;
    options.documentRoot = settings_.documentRoot;
    return server_.start(options, error);
}

void OVLLocalServer::stop()
{
    server_.stop();
}

// Blocks the calling thread for as long as the server runs. To stop it, another thread must set
// running to false and then notify it, because the store alone need not wake the wait. Gives 1
// when the server could not start and 0 after a normal stop.
int OVLLocalServer::OVLRunLocalServer(const std::atomic<bool> &running)
{
    VDLog(VDLogLevelInfo, "Activating on port {}", settings_.port);
    // Turns down an empty root and also "/", which would offer the whole file system.
    if (settings_.documentRoot.size() < 2) {
        VDLog(VDLogLevelWarning, "Error: Document root not set");
        return 1;
    }
    Platform::Error error;
    if (!start(&error)) {
        VDLog(VDLogLevelWarning, "Error: Failed to create listener: {}", error.message);
        return 1;
    }
    // Called only once the listener is up, so whoever is told the port can connect to it.
    if (settings_.listening)
        settings_.listening(port());
    // Asleep until told: a look every tenth of a second woke the helper ten times a second for
    // as long as it ran.
    running.wait(true);
    stop();
    return 0;
}
