#pragma once
// The sidebar's category tree and its three sources: the shipped "Categories.plist", the
// user's custom categories and the store's overrides ("CatOverrides.dat"). Display-free: the
// sidebar view shows parents() and each parent's children and tells the tree what the user
// did. Main thread only.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"
#include "Client/LibraryViews/Sidebar/VDCategoryOverridesFile.hpp"
#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"
#include "Client/LibraryViews/Sidebar/VDCustomCategories.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarPageFollower.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// What choosing a category asks of the main window's view switch.
struct VDMainViewSwitch {
    std::int32_t viewNum = -1;
    std::string URL;
    std::optional<std::string> tag;
    std::optional<std::string> categoryName;
    // "parent/child"; none for a category that is not implemented.
    std::optional<std::string> sidebarCoordinates;
    bool notImplemented = false;
};

class VDCategoryTree {
  public:
    struct Configuration {
        // "Categories.plist".
        std::filesystem::path shippedTree;
        // The data folder's "Custom" folder (custom categories and overrides).
        std::filesystem::path customFolder;
        // Resolves category URLs that are paths.
        std::string storeBase;
        // Removes from every game the custom tags not in the list.
        std::function<void(const std::vector<std::string> &tags)> validateCustomTags;
        // Removes a deleted category's tag from every game of the library.
        std::function<void(const std::string &tag)> removeDeletedCategoryTag;
    };

    explicit VDCategoryTree(Configuration configuration);

    // The sections with custom categories and overrides applied; none when the shipped tree
    // cannot be read. Loads the custom categories the first time.
    std::optional<VDCategorySections> rebuildCategories();
    // Rebuilds the parents and children, keeping each section's selected child by name; a
    // name selects that My Games child. False (nothing changed) without a shipped tree.
    bool rebuildParentsAndChildren(const std::optional<std::string> &myGamesChild = std::nullopt);

    // An online start reads the stored overrides before the first build.
    void readStoredOverrides();
    // A reply of the store: when it differs from the present list, it replaces it, the tree
    // is rebuilt and the file written. True when it changed.
    bool overridesReceived(const VDCategoryOverrides &records);
    const VDCategoryOverrides &overrideCategories() const { return overrides_; }

    // Adds the category with the lowest free number and selects it; false with 14.
    bool addCustomCategory();
    // Removes the custom category at that row of the My Games list (rows from 6 on) and its
    // tag from the whole library; the row shown next is selected. False when nothing was removed.
    bool removeCustomCategory(std::size_t row);
    // Stores a new name for the custom category at that row; empty names are refused.
    bool renameCustomCategory(std::size_t row, const std::string &name);
    bool canAddCustomCategory() const;
    bool canRemoveCustomCategory(std::size_t row) const;

    // A child row the user may select: no header, no divider. Offline too: a row that needs
    // the network asks for its page, which comes when the store answers again.
    static bool childSelectable(const VDCategory &category);
    // The user chose a section: it becomes the selected one; answers its remembered child's
    // switch.
    std::optional<VDMainViewSwitch> selectParent(std::size_t index);
    // The selected section's remembered child's switch.
    std::optional<VDMainViewSwitch> reopenSelectedParent();
    // The user chose a row of a section's list: it is remembered (unless not implemented)
    // and answered as the switch to make; none for rows that cannot be chosen.
    std::optional<VDMainViewSwitch> selectChild(std::size_t parent, std::size_t row);
    // A store page loaded: the section and row it belongs to become the selection.
    VDSidebarPageMatch followPage(const std::string &url, const std::optional<std::string> &coordinates);

    const std::vector<std::shared_ptr<VDCategory>> &parents() const { return parents_; }
    std::optional<std::size_t> selectedParentIndex() const { return selectedParentIndex_; }
    void setSelectedParentIndex(std::size_t index) { selectedParentIndex_ = index; }
    const VDCustomCategories *customCategories() const { return custom_ ? &*custom_ : nullptr; }

    std::shared_ptr<VDCategory> catParentMyGames, catChildHome, catChildWishlist, catChildPurchases,
        catChildDemos, catChildForum, catChildSupport, catChildStoreHelp, catChildPreferences;

  private:
    std::filesystem::path overridesPath() const;
    void loadCustomCategories();
    void resortAndRebuild(const std::string &selectName);
    std::shared_ptr<VDCategory> myGamesChild(std::size_t row) const;

    Configuration configuration_;
    std::optional<VDCustomCategories> custom_;
    VDCategoryOverrides overrides_;
    std::vector<std::shared_ptr<VDCategory>> parents_;
    std::optional<std::size_t> selectedParentIndex_;
};
