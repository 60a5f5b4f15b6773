#pragma once
// What one row of the sidebar shows: a section, a section's header, a category or a divider,
// with its selection, offline grey and count badge. Pure, so the rules are tested without a
// display; the row widget only binds to it.

#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarBadges.hpp"

#include <cstddef>
#include <optional>
#include <string>

struct VDSidebarRowLook {
    enum class Kind { Section, Header, Item, Divider };
    Kind kind = Kind::Item;
    std::string text;
    // A section's icon or a divider's image (resource names).
    std::optional<std::string> image;
    bool bullet = false;
    bool selected = false;
    // Needs the network while offline.
    bool greyed = false;
    // Single clicks choose it (greyed too: its page comes when the store answers).
    bool activatable = false;
    // A custom category: a double-click renames it.
    bool editable = false;
    std::optional<std::string> badge;
};

// The mark a wishlist with no sale shows instead of a number.
inline constexpr const char *VDSidebarNoSaleMark = "\u2727";

// Which of the tree's selections are shown: a page that matches nothing clears the
// highlight while the tree keeps the section and its remembered row.
struct VDSidebarHighlight {
    bool section = true;
    bool child = true;
};

// Going offline: a chosen section or row that needs the network is no longer shown as chosen.
VDSidebarHighlight VDSidebarHighlightOffline(const VDCategoryTree &tree, VDSidebarHighlight highlight);

// row: none for the section's own row. A chosen row hides its badge, except while a game is
// dragged over the sidebar.
VDSidebarRowLook VDSidebarRowLookFor(const VDCategoryTree &tree, std::size_t parent,
                                     std::optional<std::size_t> row, bool online,
                                     const VDSidebarBadges &badges, VDSidebarHighlight highlight = {},
                                     bool gameDragged = false);
