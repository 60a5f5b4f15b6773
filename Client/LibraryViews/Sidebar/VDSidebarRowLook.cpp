/*
 * Turns the category tree, the badge counts, the online state and the highlight flags into the
 * look of one sidebar row. The cases are tried in a fixed order: a section's own row, the header
 * at row 0, a divider, then an ordinary category, and each returns before the next can add to its
 * look. Selection comes from the tree but is shown only where the highlight flags allow it, so the
 * badges follow what is shown rather than what the tree remembers.
 */
#include "Client/LibraryViews/Sidebar/VDSidebarRowLook.hpp"

namespace {

// Categories are told apart by address, so the category must be the tree's own object; a copy with
// the same name would get no badge.
std::optional<std::string> badgeFor(const VDCategoryTree &tree, const VDCategory &category,
                                    const VDSidebarBadges &badges)
{
    if (&category == tree.catChildPurchases.get())
        return badges.purchasesBadge();
    if (&category == tree.catChildDemos.get())
        return badges.demosBadge();
    if (&category == tree.catChildWishlist.get() && badges.wishlistBadge()) {
        const auto count = *badges.wishlistBadge();
        // A known count of 0 gives the mark, 3 goes through badgeText, and an unknown count falls
        // through to no badge.
        if (count < 1)
            return std::string(VDSidebarNoSaleMark);
        return VDSidebarBadges::badgeText(static_cast<std::uint64_t>(count));
    }
    return std::nullopt;
}

} // namespace

VDSidebarRowLook VDSidebarRowLookFor(const VDCategoryTree &tree, std::size_t parent,
                                     std::optional<std::size_t> row, bool online,
                                     const VDSidebarBadges &badges, VDSidebarHighlight highlight,
                                     bool gameDragged)
{
    VDSidebarRowLook look;
    const auto &parents = tree.parents();
    // An index past the end gives the default look: an item with no text that cannot be chosen.
    if (parent >= parents.size())
        return look;
    const auto &section = *parents[parent];
    // With no section selected the optional is empty and equals no index, so this is false.
    const bool sectionSelected = tree.selectedParentIndex() == parent;
    if (!row) {
        look.kind = VDSidebarRowLook::Kind::Section;
        // A section is known by its icon and its header's name.
        look.text = section.children.empty() ? section.name.value_or("")
                                             : section.children.front()->name.value_or("");
        look.image = section.icon;
        look.selected = sectionSelected && highlight.section;
        look.greyed = !online && section.isOnline;
        look.activatable = true;
        // Tests the shown selection: a selected section whose highlight was cleared gets its badge
        // back.
        if (&section == tree.catParentMyGames.get() && (!look.selected || gameDragged))
            look.badge = badges.myGamesBadge();
        return look;
    }
    if (*row >= section.children.size())
        return look;
    const auto &category = *section.children[*row];
    look.greyed = !online && category.isOnline;
    // The header returns before activatable is set, so it can be greyed but not chosen.
    if (*row == 0) {
        look.kind = VDSidebarRowLook::Kind::Header;
        look.text = category.name.value_or("");
        return look;
    }
    if (category.isDivider()) {
        look.kind = VDSidebarRowLook::Kind::Divider;
        look.image = category.dividerImageName();
        return look;
    }
    look.text = category.name.value_or("");
    look.bullet = category.indent;
    // Each section remembers its own child index, so without sectionSelected every section would
    // show a chosen row.
    look.selected = highlight.child && sectionSelected && section.selectedChildIndex == *row;
    look.activatable = VDCategoryTree::childSelectable(category);
    // rfind from position 0 is a prefix test: "custom7" matches, "mycustom" does not.
    look.editable = category.tag && category.tag->rfind("custom", 0) == 0;
    // Showing the category is what its count waits for.
    if (!look.selected || gameDragged)
        look.badge = badgeFor(tree, category, badges);
    return look;
}

// Only clears flags and leaves the tree alone. The two are judged apart: an offline section with
// an online row chosen keeps its own highlight and loses the row's.
VDSidebarHighlight VDSidebarHighlightOffline(const VDCategoryTree &tree, VDSidebarHighlight highlight)
{
    const auto index = tree.selectedParentIndex();
    if (!index || *index >= tree.parents().size())
        return highlight;
    const auto &section = *tree.parents()[*index];
    if (section.isOnline)
        highlight.section = false;
    if (section.selectedChildIndex < section.children.size() &&
        section.children[section.selectedChildIndex]->isOnline)
        highlight.child = false;
    return highlight;
}
