/*
 * Finds the category of a page in up to three steps: pages that change nothing are answered first,
 * then an exact URL match is sought in the whole tree, then a prefix match. URLs are compared in
 * lower case and without their scheme, so http and https count as the same. Both searches run from
 * the last section and child to the first, so order in the tree settles ties.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarPageFollower.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

bool startsWith(const std::string &text, const std::string &prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The whole text must be digits: "12" gives 12, while "", "-1", "3x" and a value too large for
// size_t give none.
std::optional<std::size_t> number(const std::string &text)
{
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Opened by the present selection: its coordinates name the selected parent and child.
bool openedBySelection(const std::vector<std::shared_ptr<VDCategory>> &parents,
                       std::optional<std::size_t> selected, const std::optional<std::string> &coordinates)
{
    // "2/3" holds only while section 2 is selected and its selected child is 3; "2/3/4" fails,
    // since "3/4" is no number.
    if (!coordinates || !selected || *selected >= parents.size())
        return false;
    const auto slash = coordinates->find('/');
    if (slash == std::string::npos)
        return false;
    const auto p = number(coordinates->substr(0, slash));
    const auto c = number(coordinates->substr(slash + 1));
    return p && c && *p == *selected && *c == parents[*selected]->selectedChildIndex;
}

// An empty URL must become none here: as a prefix it would match every page.
std::optional<std::string> stripped(const std::optional<std::string> &url)
{
    if (!url || url->empty())
        return std::nullopt;
    return VDSidebarPageFollower::stripHTTP(*url);
}

} // namespace

std::string VDSidebarPageFollower::stripHTTP(const std::string &url)
{
    std::string lower = url;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (startsWith(lower, "https"))
        return lower.substr(5);
    if (startsWith(lower, "http"))
        return lower.substr(4);
    return lower;
}

VDSidebarPageMatch VDSidebarPageFollower::match(const std::vector<std::shared_ptr<VDCategory>> &parents,
                                                std::optional<std::size_t> selectedParent,
                                                const std::string &url,
                                                const std::optional<std::string> &coordinates)
{
    VDSidebarPageMatch result;
    std::string page = url;
    std::transform(page.begin(), page.end(), page.begin(), [](unsigned char c) { return std::tolower(c); });
    result.openedBySelection = openedBySelection(parents, selectedParent, coordinates);
    if (result.openedBySelection || page.empty() || page == "about:blank" ||
        page.find("xapi.php") != std::string::npos || page.find("mediaviewer-black") != std::string::npos) {
        result.unchanged = true;
        return result;
    }
    if (const auto event = page.find("?xapievent="); event != std::string::npos)
        page.erase(event);
    page = stripHTTP(page);

    // Runs over every section before any prefix counts, or a category with a shorter URL could
    // take a page that another names exactly.
    for (std::size_t p = parents.size(); p-- > 0;) {
        const auto &children = parents[p]->children;
        for (std::size_t c = children.size(); c-- > 0;) {
            if (stripped(children[c]->URL) == page) {
                result.parent = p;
                result.child = c;
                return result;
            }
        }
    }

    // The last child that matches wins, not the longest URL. A child without a URL is skipped
    // before its altMatch is looked at.
    for (std::size_t p = parents.size(); p-- > 0;) {
        const auto &children = parents[p]->children;
        for (std::size_t c = children.size(); c-- > 0;) {
            const auto &child = *children[c];
            const auto childURL = stripped(child.URL);
            if (!childURL)
                continue;
            bool matched = false;
            if (startsWith(page, *childURL))
                // Home is the prefix of every store page: only the page itself selects it.
                matched = child.flag != VDCategoryFlagHome || *childURL == page;
            else if (const auto alt = stripped(child.altMatch); alt && startsWith(page, *alt))
                matched = true;
            if (matched) {
                result.parent = p;
                result.child = c;
                return result;
            }
        }
        // No return here: the search goes on, so a matching child of an earlier section, or that
        // section's own URL, replaces this answer.
        if (const auto parentURL = stripped(parents[p]->URL); parentURL && startsWith(page, *parentURL)) {
            result.parent = p;
            result.child.reset();
        }
    }
    return result;
}
