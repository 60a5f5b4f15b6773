#pragma once
// Short texts with links written as "[url=address]link text[/url]": the runs of plain text
// and links, and the Pango markup that shows them. Markup that is not well formed ends the
// links: from there on the rest is plain text. Never throws.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct HyperlinkRun {
    std::string text;
    std::optional<std::string> url; // nullopt: plain text
    bool operator==(const HyperlinkRun &) const = default;
};

namespace HyperlinkRuns {

std::vector<HyperlinkRun> parse(std::string_view text);
// Texts and addresses are escaped; links carry the "hyperlink" class through their colour.
std::string markup(const std::vector<HyperlinkRun> &runs);

} // namespace HyperlinkRuns
