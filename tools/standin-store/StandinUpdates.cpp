/*
 * Serves a software-update feed and its archives from memory over two routes of the store. The
 * setters swap the items, a ready-made feed text or the files under one mutex, and the route
 * handlers read them under the same mutex on each request, so a change shows from the next request
 * on. The feed is either rendered from the items or the given text, whichever was set last.
 */
#include "tools/standin-store/StandinUpdates.hpp"

#include <fstream>
#include <iterator>
#include <pugixml.hpp>
#include <sstream>

namespace OrvelleStandin {

StandinUpdates::StandinUpdates(StandinStore &store) : store_(store)
{
    store_.route("GET", feedPath, [this](const StandinRequest &) {
        std::lock_guard lock(mutex_);
        // Rendered per request rather than stored, since enclosure addresses depend on the store's
        // own URL. An empty text means that none was set, so an empty feed cannot be served this
        // way.
        const std::string text = feedText_.empty() ? appcastText(items_, store_.url("/updates/")) : feedText_;
        return StandinResponse::withContentType("application/rss+xml", text);
    });
    store_.route(
        "GET", "/updates/",
        [this](const StandinRequest &request) {
            std::lock_guard lock(mutex_);
            // The rest of the path is the map key: "/updates/Orvelle-1.5.tar.gz" looks up
            // "Orvelle-1.5.tar.gz". The prefix match keeps the path long enough for substr, which
            // throws past the end.
            const auto found = files_.find(request.path.substr(std::string("/updates/").size()));
            if (found == files_.end())
                return StandinResponse::text("not found", 404);
            return StandinResponse::withContentType("application/octet-stream", found->second);
        },
        PathMatch::Prefix);
}

StandinUpdates::~StandinUpdates()
{
    // Both handlers capture this, so the routes go before the members do. Method, path and match
    // kind repeat those of the registration.
    store_.unroute("GET", feedPath, PathMatch::Exact);
    store_.unroute("GET", "/updates/", PathMatch::Prefix);
}

void StandinUpdates::setItems(std::vector<StandinUpdateItem> items)
{
    std::lock_guard lock(mutex_);
    items_ = std::move(items);
    // Without this an earlier setFeedText would go on hiding the new items.
    feedText_.clear();
}

void StandinUpdates::setFeedText(std::string xml)
{
    std::lock_guard lock(mutex_);
    feedText_ = std::move(xml);
}

void StandinUpdates::setFile(const std::string &fileName, std::string bytes)
{
    std::lock_guard lock(mutex_);
    files_[fileName] = std::move(bytes);
}

bool StandinUpdates::offerFolder(const std::string &folder)
{
    // A file that cannot be opened reads as an empty string, so the one check below covers missing
    // and empty files alike.
    const auto read = [&folder](const std::string &name) {
        std::ifstream in(folder + "/" + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    StandinUpdateItem item;
    item.version = item.shortVersion = read("version");
    item.fileName = "Orvelle-" + item.version + ".tar.gz";
    const std::string archive = read(item.fileName);
    item.edSignature = read(item.fileName + ".sig");
    item.length = archive.size();
    if (item.version.empty() || archive.empty() || item.edSignature.empty())
        return false;
    // The file goes in before the item that names it, so a request between the two calls never
    // sees a feed entry whose archive is still missing. Both setters lock mutex_ themselves, so it
    // must not be held here.
    setFile(item.fileName, archive);
    setItems({item});
    return true;
}

std::string StandinUpdates::appcastText(const std::vector<StandinUpdateItem> &items,
                                        const std::string &baseURL)
{
    pugi::xml_document document;
    auto rss = document.append_child("rss");
    rss.append_attribute("version") = "2.0";
    rss.append_attribute("xmlns:ovl") = "https://orvelle.net/xml-namespaces/appcast";
    auto channel = rss.append_child("channel");
    channel.append_child("title").text() = "Orvelle";
    for (const auto &item : items) {
        auto node = channel.append_child("item");
        node.append_child("title").text() = ("Version " + item.shortVersion).c_str();
        if (!item.cpuType.empty())
            node.append_child("ovl:cpuType").text() = item.cpuType.c_str();
        if (item.beta)
            node.append_child("ovl:beta").text() = "1";
        if (item.englishRequired)
            node.append_child("ovl:englishRequired").text() = "1";
        auto enclosure = node.append_child("enclosure");
        // A name with a scheme is used as it stands; "Orvelle-1.5.tar.gz" is appended directly to
        // baseURL, which therefore has to end in a slash.
        const bool absolute = item.fileName.find("://") != std::string::npos;
        enclosure.append_attribute("url") = (absolute ? item.fileName : baseURL + item.fileName).c_str();
        enclosure.append_attribute("length") = std::to_string(item.length).c_str();
        enclosure.append_attribute("type") = "application/octet-stream";
        enclosure.append_attribute("ovl:version") = item.version.c_str();
        enclosure.append_attribute("ovl:shortVersionString") = item.shortVersion.c_str();
        if (!item.edSignature.empty())
            enclosure.append_attribute("ovl:edSignature") = item.edSignature.c_str();
    }
    std::ostringstream out;
    document.save(out, "  ");
    return out.str();
}

} // namespace OrvelleStandin
