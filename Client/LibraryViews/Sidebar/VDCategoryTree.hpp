#pragma once
// The sidebar's category tree and its three sources: the shipped "Categories.plist", the
// user's custom categories and the store's overrides ("CatOverrides.dat"). Display-free: the
// sidebar view shows parents() and each parent's children and tells the tree what the user
// did. Main thread only.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"
#include "Client/LibraryViews/Sidebar/VDCategoryOverridesFile.hpp"
#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"
#include "Client/LibraryViews/Sidebar/VDCustomCategories.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
