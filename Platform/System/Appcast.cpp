/*
 * Turns the XML text of an update feed into a list of items, reading the first channel of the RSS
 * document. Missing nodes and attributes need no checks, because pugixml hands out empty handles
 * that read as empty text. Element texts are trimmed, attribute values are taken as they stand.
 */
#include "Platform/System/Appcast.hpp"

#include "Platform/Core/TrimmedText.hpp"
#include "Platform/System/UpdaterError.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <pugixml.hpp>

namespace Platform {

namespace {

// Only these exact spellings count: "True" or a missing element is false.
bool flagText(const std::string &text)
{
    return text == "1" || text == "true" || text == "yes" || text == "YES";
}

std::string childText(const pugi::xml_node &item, const char *name)
{
    return trimmedText(item.child(name).text().as_string());
}

// Plain decimal digits that fit: strtoull would read "-1" as the largest number.
std::optional<std::uint64_t> byteCount(std::string_view text)
{
    std::uint64_t value = 0; // an empty one announces nothing
    for (const char c : text) {
        // Checks before multiplying, so value never wraps: at 1844674407370955161 a further 5
        // gives exactly the largest 64-bit number, while a 6 is refused.
        if (c < '0' || c > '9' || value > (std::numeric_limits<std::uint64_t>::max() - (c - '0')) / 10)
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

} // namespace

std::optional<Appcast> Appcast::parse(std::string_view xml, Error *error)
{
    pugi::xml_document document;
    const auto parsed =
        document.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    const pugi::xml_node channel = document.child("rss").child("channel");
    // A parse error refuses the feed even if a channel was read before it, as pugixml keeps the
    // part parsed so far.
    if (!parsed || !channel) {
        if (error)
            *error = UpdaterError::make(UpdaterError::AppcastError,
                                        std::string("The update feed is not readable: ") +
                                            (parsed ? "no RSS channel" : parsed.description()));
        return std::nullopt;
    }
    Appcast appcast;
    for (const pugi::xml_node &node : channel.children("item")) {
        const pugi::xml_node enclosure = node.child("enclosure");
        AppcastItem item;
        item.title = childText(node, "title");
        item.url = enclosure.attribute("url").as_string();
        // pugixml does not resolve namespaces, so the feed must use the literal prefix "ovl:". The
        // enclosure's attribute wins over a child element of the same name.
        item.version = enclosure.attribute("ovl:version").as_string();
        if (item.version.empty())
            item.version = childText(node, "ovl:version");
        item.shortVersion = enclosure.attribute("ovl:shortVersionString").as_string();
        item.edSignature = enclosure.attribute("ovl:edSignature").as_string();
        // A missing attribute reads as 0. An unreadable one keeps the item, with length 0 and the
        // raw text beside it.
        const std::string length = enclosure.attribute("length").as_string("0");
        if (const auto bytes = byteCount(length))
            item.length = *bytes;
        else
            item.unreadableLength = length;
        item.cpuType = childText(node, "ovl:cpuType");
        item.beta = flagText(childText(node, "ovl:beta"));
        item.englishRequired = flagText(childText(node, "ovl:englishRequired"));
        item.minimumWebKitVersion = childText(node, "ovl:minimumWebKitVersion");
        if (item.url.empty() || item.version.empty())
            continue;
        appcast.items.push_back(std::move(item));
    }
    // A channel without usable items is a success with an empty list, not an error.
    return appcast;
}

} // namespace Platform
