/*
 * Builds the sidebar's sections and rows from the shipped tree, the custom categories and the
 * store's overrides, and keeps track of what is selected. A change to the custom categories or
 * overrides updates its list first and then rebuilds the whole tree, so category pointers and row
 * numbers taken before a rebuild no longer describe the shown tree. Selections survive because
 * they are carried over by name. Choosing a section or row yields a VDMainViewSwitch for the
 * caller to carry out; nothing here switches the view itself.
 */
#include "Client/LibraryViews/Sidebar/VDCategoryTree.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>

VDCategoryTree::VDCategoryTree(Configuration configuration) : configuration_(std::move(configuration)) {}

std::filesystem::path VDCategoryTree::overridesPath() const
{
    return configuration_.customFolder / VDCategoryOverridesFile::fileName;
}

// The callback gets the tags only after the list is loaded, since it strips from the games the
// custom tags missing from that list.
void VDCategoryTree::loadCustomCategories()
{
    custom_.emplace(configuration_.customFolder / "Custom Categories.plist");
    custom_->load();
    if (configuration_.validateCustomTags)
        configuration_.validateCustomTags(custom_->tags());
}

std::optional<VDCategorySections> VDCategoryTree::rebuildCategories()
{
    const auto value = Platform::PropertyList::readFile(configuration_.shippedTree);
    // An unreadable file and a file of the wrong shape end the same way, with no sections.
    auto sections = value ? VDCategorySectionsFromValue(*value) : std::nullopt;
    if (!sections) {
        VDLog(VDLogLevelError, "Categories.plist not loaded: {}", configuration_.shippedTree.string());
        return std::nullopt;
    }
    // Loaded only once: a later rebuild uses the list in memory, which may hold changes that could
    // not be saved.
    if (!custom_)
        loadCustomCategories();
    auto &myGames = (*sections)[VDCategorySectionMyGames];
    // Custom rows go in before the overrides are applied, so a record's position in My Games
    // counts them too.
    myGames.insert(myGames.end(), custom_->entries().begin(), custom_->entries().end());
    VDApplyCategoryOverrides(*sections, overrides_);
    return sections;
}

bool VDCategoryTree::rebuildParentsAndChildren(const std::optional<std::string> &myGamesChild)
{
    // Built before any member of the shown tree is touched, so a failure leaves the old parents,
    // children and selection in place.
    auto sections = rebuildCategories();
    if (!sections)
        return false;
    VDLog(VDLogLevelInfo, "rebuildParentsAndChildren");

    // Names are collected by section position while the old parents still exist. Row numbers would
    // not do, because an added, removed or sorted row shifts the ones after it.
    std::vector<std::string> remembered;
    for (const auto &parent : parents_) {
        if (parent->flag == VDCategoryFlagMyGames && myGamesChild)
            remembered.push_back(*myGamesChild);
        else
            remembered.push_back(parent->selectedChildName().value_or(""));
    }

    parents_.clear();
    // A rebuilt tree may lack some of these rows; without the reset such a pointer would keep a
    // category of the old tree alive.
    catParentMyGames = catChildHome = catChildWishlist = catChildPurchases = catChildDemos = catChildForum =
        catChildSupport = catChildStoreHelp = catChildPreferences = nullptr;
    const auto &base = configuration_.storeBase;
    for (std::size_t i = 0; i < sections->size(); ++i) {
        auto &section = (*sections)[i];
        auto parent = VDCategory::parent(section.front(), static_cast<std::int64_t>(i), base);
        parents_.push_back(parent);
        if (parent->flag == VDCategoryFlagMyGames)
            catParentMyGames = parent;
        // Section headers are labels, except News, whose header opens the news page.
        if (i != VDCategorySectionNews) {
            // The parent was already built from the full header above, so only the header's own
            // row in the list loses its address and icon.
            section.front().erase("CatURL");
            section.front().erase("CatIcon");
        }
        // Closes the gaps left by skipped rows so that a child's row number matches its place in
        // children. With row 2 skipped, row 3 is created as 3 - 1 = 2.
        std::int64_t skipped = 0;
        for (std::size_t j = 0; j < section.size(); ++j) {
            auto child = VDCategory::child(section[j], static_cast<std::int64_t>(j) - skipped, base);
            if (child->flag == VDCategoryFlagSkipped) {
                ++skipped;
                continue;
            }
            // The back link is weak because the parent owns its children; a strong one would form
            // a cycle that is never freed.
            child->parentCategory = parent;
            parent->addChild(child);
            switch (child->flag) {
            case VDCategoryFlagHome:
                catChildHome = child;
                break;
            case VDCategoryFlagPurchases:
                catChildPurchases = child;
                break;
            case VDCategoryFlagDemos:
                catChildDemos = child;
                break;
            case VDCategoryFlagForum:
                catChildForum = child;
                break;
            case VDCategoryFlagSupport:
                catChildSupport = child;
                break;
            case VDCategoryFlagStoreHelp:
                catChildStoreHelp = child;
                break;
            case VDCategoryFlagPreferences:
                catChildPreferences = child;
                break;
            case VDCategoryFlagWishlist:
                catChildWishlist = child;
                break;
            case VDCategoryFlagNotImplemented:
                child->notImplemented = true;
                break;
            default:
                break;
            }
        }
        // Row 1, the first below the header, is the default before the remembered name is tried.
        // On the first build there are no old parents, hence no names, and the sections start
        // there.
        parent->selectedChildIndex = 1;
        if (i < remembered.size())
            parent->selectChildByName(remembered[i]);
    }
    // An earlier selection is kept as long as its index still exists; otherwise the first section
    // is selected.
    if (!selectedParentIndex_ || *selectedParentIndex_ >= parents_.size())
        selectedParentIndex_ = 0;
    return true;
}

void VDCategoryTree::readStoredOverrides()
{
    // When the file is missing or malformed, the overrides already in memory stay as they are.
    if (auto stored = VDCategoryOverridesFile::read(overridesPath()))
        overrides_ = std::move(*stored);
}

bool VDCategoryTree::overridesReceived(const VDCategoryOverrides &records)
{
    // An empty reply counts as no change and leaves the present overrides in force.
    if (records.empty() || records == overrides_)
        return false;
    overrides_ = records;
    rebuildParentsAndChildren();
    // A failed save is only logged. The new list stays in use for this run, and true still reports
    // that it changed.
    if (const auto written = VDCategoryOverridesFile::write(overridesPath(), overrides_); !written)
        VDLog(VDLogLevelWarning, "Category overrides not saved: {}", written.error().localizedDescription());
    return true;
}

std::shared_ptr<VDCategory> VDCategoryTree::myGamesChild(std::size_t row) const
{
    if (!catParentMyGames || row >= catParentMyGames->children.size())
        return nullptr;
    return catParentMyGames->children[row];
}

bool VDCategoryTree::canAddCustomCategory() const
{
    // False until the first rebuild has loaded the custom categories.
    return custom_ && custom_->lowestFreeNumber().has_value();
}

bool VDCategoryTree::canRemoveCustomCategory(std::size_t row) const
{
    const auto category = myGamesChild(row);
    if (row < VDCategoryFirstCustomRow || !category || !category->tag || !custom_)
        return false;
    // Only the user's own tags: a server row placed here must not strip a library tag.
    const auto tags = custom_->tags();
    return std::find(tags.begin(), tags.end(), *category->tag) != tags.end();
}

// Sorting comes before saving so that the file has the order shown. The category is found again by
// name because sorting may have moved it to another row.
void VDCategoryTree::resortAndRebuild(const std::string &selectName)
{
    custom_->sort();
    if (const auto saved = custom_->save(); !saved)
        VDLog(VDLogLevelWarning, "Custom categories not saved: {}", saved.error().localizedDescription());
    rebuildParentsAndChildren(selectName);
}

bool VDCategoryTree::addCustomCategory()
{
    if (!custom_)
        return false;
    const auto number = custom_->lowestFreeNumber();
    if (!number)
        return false;
    // Tags count from 0 but names from 1: free number 0 gives tag custom00 and the name numbered
    // 1.
    const auto name = VDCustomCategories::defaultName(*number + 1);
    custom_->add(name, VDCustomCategories::tagForNumber(*number));
    resortAndRebuild(name);
    return true;
}

bool VDCategoryTree::removeCustomCategory(std::size_t row)
{
    if (!canRemoveCustomCategory(row))
        return false;
    const auto &list = catParentMyGames->children;
    // The tag and the neighbour's name are copied now, because the rebuild below replaces the list
    // they come from.
    const auto tag = *list[row]->tag;
    // The row below is selected next, or the one above when the last row goes. With a single
    // custom category at row 6, the row above is the divider at 5, so the choice moves on to row
    // 4.
    std::size_t next = row + 1 < list.size() ? row + 1 : row - 1;
    if (list[next]->isDivider())
        next -= 1;
    const auto nextName = list[next]->name.value_or("");
    // Every game of the library, also those hidden or filtered out now: the number is reused.
    if (configuration_.removeDeletedCategoryTag)
        configuration_.removeDeletedCategoryTag(tag);
    custom_->remove(tag);
    if (const auto saved = custom_->save(); !saved)
        VDLog(VDLogLevelWarning, "Custom categories not saved: {}", saved.error().localizedDescription());
    rebuildParentsAndChildren(nextName);
    return true;
}

bool VDCategoryTree::renameCustomCategory(std::size_t row, const std::string &name)
{
    const auto category = myGamesChild(row);
    // The removal check comes first: it ensures that the category, its tag and custom_ exist
    // before they are used.
    if (!canRemoveCustomCategory(row) || !custom_->rename(*category->tag, name))
        return false;
    resortAndRebuild(name);
    return true;
}

bool VDCategoryTree::childSelectable(const VDCategory &category)
{
    return category.myIndex != 0 && !category.isDivider();
}

std::optional<VDMainViewSwitch> VDCategoryTree::selectParent(std::size_t index)
{
    // Choosing the section already selected gives no switch; reopenSelectedParent serves that
    // case.
    if (index >= parents_.size() || selectedParentIndex_ == index)
        return std::nullopt;
    // Set before the child is looked up, so the section stays selected even when its remembered
    // row cannot be opened.
    selectedParentIndex_ = index;
    return reopenSelectedParent();
}

std::optional<VDMainViewSwitch> VDCategoryTree::reopenSelectedParent()
{
    if (!selectedParentIndex_ || *selectedParentIndex_ >= parents_.size())
        return std::nullopt;
    const auto &parent = *parents_[*selectedParentIndex_];
    // VDCategoryNoIndex is the largest 64-bit value, so the size test also rejects a section with
    // no remembered row.
    if (parent.selectedChildIndex >= parent.children.size() ||
        !childSelectable(*parent.children[parent.selectedChildIndex]))
        return std::nullopt;
    return selectChild(*selectedParentIndex_, parent.selectedChildIndex);
}

std::optional<VDMainViewSwitch> VDCategoryTree::selectChild(std::size_t parentIndex, std::size_t row)
{
    if (parentIndex >= parents_.size() || row == 0 || row >= parents_[parentIndex]->children.size())
        return std::nullopt;
    auto &parent = *parents_[parentIndex];
    const auto &child = *parent.children[row];
    VDMainViewSwitch change{child.viewNum, child.URL.value_or(""), child.tag,
                            child.name,    std::nullopt,           false};
    // Leaves before the row is remembered, so the section keeps its previous child, and no
    // coordinates are given.
    if (child.notImplemented) {
        change.URL = "about:blank";
        change.notImplemented = true;
        return change;
    }
    parent.selectedChildIndex = row;
    // Row 3 of parent 2 gives "2/3".
    change.sidebarCoordinates = std::to_string(parent.myIndex) + "/" + std::to_string(row);
    return change;
}

VDSidebarPageMatch VDCategoryTree::followPage(const std::string &url,
                                              const std::optional<std::string> &coordinates)
{
    auto found = VDSidebarPageFollower::match(parents_, selectedParentIndex_, url, coordinates);
    if (found.unchanged || !found.parent)
        return found;
    auto &parent = *parents_[*found.parent];
    // On a move to another section without a matching row, row 1 is chosen. Within the same
    // section, a page without a matching row leaves the remembered one alone.
    if (selectedParentIndex_ != found.parent) {
        selectedParentIndex_ = found.parent;
        parent.selectedChildIndex = found.child.value_or(1);
    } else if (found.child) {
        parent.selectedChildIndex = *found.child;
    }
    return found;
}
