/*
 * Splits a text into plain and link runs in one pass from left to right, and turns such runs into
 * markup. Plain pieces go through appendPlain, so a parsed result has no two plain runs in a row.
 */
#include "Client/LibraryViews/Controls/HyperlinkRuns.hpp"

#include <glibmm/markup.h>

namespace {

constexpr std::string_view kOpen = "[url=";
constexpr std::string_view kClose = "[/url]";

void appendPlain(std::vector<HyperlinkRun> &runs, std::string_view text)
{
    if (text.empty())
        return;
    if (!runs.empty() && !runs.back().url)
        runs.back().text.append(text);
    else
        runs.push_back({std::string(text), std::nullopt});
}

} // namespace

std::vector<HyperlinkRun> HyperlinkRuns::parse(std::string_view text)
{
    std::vector<HyperlinkRun> runs;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find(kOpen, at);
        if (open == std::string_view::npos) {
            appendPlain(runs, text.substr(at));
            break;
        }
        appendPlain(runs, text.substr(at, open - at));
        // In "a[url=u]b[/url]c" open is 1, the address starts at 6 and ends at 7, close is 9, and
        // the next turn starts at 15.
        const std::size_t addressStart = open + kOpen.size();
        const std::size_t addressEnd = text.find(']', addressStart);
        const std::size_t close =
            addressEnd == std::string_view::npos ? std::string_view::npos : text.find(kClose, addressEnd + 1);
        if (close == std::string_view::npos) {
            // The unfinished opening tag is kept as typed, joined to any plain text before it.
            appendPlain(runs, text.substr(open));
            break;
        }
        const std::string_view address = text.substr(addressStart, addressEnd - addressStart);
        const std::string_view linkText = text.substr(addressEnd + 1, close - addressEnd - 1);
        // Without an address the link text stays as plain text; an address without link text adds
        // no run.
        if (address.empty())
            appendPlain(runs, linkText);
        else if (!linkText.empty())
            runs.push_back({std::string(linkText), std::string(address)});
        at = close + kClose.size();
    }
    return runs;
}

std::string HyperlinkRuns::markup(const std::vector<HyperlinkRun> &runs)
{
    std::string result;
    for (const auto &run : runs) {
        const std::string text = Glib::Markup::escape_text(run.text);
        // Escaping covers quotes too, so an address cannot end the href attribute early.
        if (run.url)
            result += "<a href=\"" + Glib::Markup::escape_text(*run.url) + "\">" + text + "</a>";
        else
            result += text;
    }
    return result;
}
