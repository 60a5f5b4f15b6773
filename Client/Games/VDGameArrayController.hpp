#pragma once
// The one list of the user's library. Its content holds every game record for the life of
// the process; its arranged objects are what the library views show: a category of the
// library, the search, the downloads list, one product or the DLC of a product, each chosen
// by a predicate built once and reused. Sort keys read the shown category and the sort
// direction from the shared controller. Main thread only.

#include "Client/Games/VDArrayController.hpp"
#include "Client/Games/VDTagMask.hpp"
#include "Platform/Core/NotificationCenter.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Platform {
class UserDefaults;
}

class VDGameArrayController : public VDArrayController {
  public:
    // What the list asks of subsystems built elsewhere; empty members answer as a missing
    // manager would.
    struct Services {
        // Signed-in user. Empty: the shared user manager.
        std::function<bool()> isLoggedIn;
        // Library manager: the record is a purchase of the signed-in account. Empty: NO.
        std::function<bool(const VDGame &)> isAccountPurchase;
        // XML-RPC client's online state. Empty: VDNetworkOnline.
        std::function<bool()> isNetworkOnline;
        Platform::UserDefaults *defaults = nullptr;                 // empty: the standard ones
        Platform::NotificationCenter *notificationCenter = nullptr; // empty: the default centre
    };

    VDGameArrayController();
    explicit VDGameArrayController(Services services);
    ~VDGameArrayController() override;

    // The controller published by awakeFromNib; nullptr before.
    static VDGameArrayController *sharedController();
    // Publishes this controller as the shared one and applies the list's settings: the
    // filter stays on insertion, selection is kept, and without sort descriptors the list
    // sorts by title, ignoring case.
    void awakeFromNib();

    // ---- Properties ----------------------------------------------------------------------
    bool gearMenusEnabled() const { return gearMenusEnabled_; }
    void setGearMenusEnabled(bool enabled) { gearMenusEnabled_ = enabled; }
    const std::optional<std::string> &currentTag() const { return currentTag_; }
    void setCurrentTag(std::optional<std::string> tag) { currentTag_ = std::move(tag); }
    const std::optional<std::string> &categoryName() const { return categoryName_; }
    void setCategoryName(std::optional<std::string> name) { categoryName_ = std::move(name); }
    const std::vector<std::string> &excludeTags() const { return excludeTags_; }
    void setExcludeTags(std::vector<std::string> tags) { excludeTags_ = std::move(tags); }
    const std::optional<std::string> &searchString() const { return searchString_; }
    void setSearchString(std::optional<std::string> text) { searchString_ = std::move(text); }
    std::optional<bool> debugShowAllContent;
    std::optional<bool> debugEnableAllActionMenus;
    std::optional<bool> debugShowAppTypes;
    std::optional<bool> debugShowAppPIDs;
    std::optional<bool> debugShowAppArchs;

    // The five predicates, made on first use and kept.
    const PredicateRef &defaultPredicateFilter();
    const PredicateRef &productIDPredicateFilter();
    const PredicateRef &searchPredicateFilter();
    const PredicateRef &downloadsPredicateFilter();
    const PredicateRef &dlcPredicateFilter();

    // ---- Lists -----------------------------------------------------------------------------
    // The category list of the current tag; with no tag, once the search string is cleared,
    // the list the search replaced (a category, the downloads, a product).
    void rebuildFilter();
    void rebuildFilterAndRearrangeObjects();
    void rebuildFilterWithProductID(const std::string &productID, bool filteringLocals);
    void rebuildFilterForSearch();
    void rebuildFilterForDownloads();
    void rebuildFilterForDLCWithProductID(const std::optional<std::string> &parentProductID);
    void clearFinishedDownloads();

    // ---- Content ---------------------------------------------------------------------------
    void addGameToContent(const Object &game);
    void addGamesToContent(const std::vector<Object> &games);
    // Places the records not in the content yet at that content index; how many it placed.
    std::size_t insertGamesIntoContent(const std::vector<Object> &games, std::size_t contentIndex);
    void insertGameToContent(const Object &game, std::size_t arrangedObjectIndex);
    void removeGameFromContent(const Object &game);
    void removeGamesFromContent(const std::vector<Object> &games);
    void obliterateGame(const Object &game);
    void obliterateGames(const std::vector<Object> &games);

    // ---- Tags and order --------------------------------------------------------------------
    void reIndexAscending(bool ascending);
    void addTag(const std::string &tag, const std::set<std::size_t> &arrangedObjectIndexes);
    // Only the records the current filter shows lose the tag.
    void removeTag(const std::string &tag);
    // For a deleted custom category: every record of the content loses the tag, so a
    // hidden record cannot keep it and reappear when the category's number is reused.
    void removeDeletedCategoryTag(const std::string &tag);
    void hackSetHasDLCForPID(const std::string &productID);
    void moveObjectsInArrangedObjectsFromIndexes(const std::set<std::size_t> &indexes, std::size_t toIndex);

    bool currentTagPreventsFinderDrop() const;
    bool dragAndDropAllowed() const;
    // Accepted and without effect: the value is derived.
    void setDragAndDropAllowed(bool) {}

    // Reads what every record's category test shares once for the whole pass.
    void rearrangeObjects() override;

    void xmlrpcClientOffline() { rebuildFilter(); }
    void xmlrpcClientOnline() { rebuildFilter(); }
    // The Status order follows whether the download queue runs: arranged, and read ahead, again
    // when that changes.
    void downloadQueueChanged();

  protected:
    std::optional<std::string> filterContext() const override;
    bool filterNarrowed(const std::string &before, const std::string &now) const override;
    // The titles a search asks, folded: the first key of a search asks the whole library.
    bool readFilterAhead(std::size_t &next, std::size_t most) override;

  private:
    bool isLoggedIn() const;
    bool isAccountPurchase(const VDGame &game) const;
    bool isOnline() const;
    Platform::UserDefaults &defaults() const;

    // The parts of the category test that do not depend on the record.
    struct CategoryFacts {
        bool online = false;
        // Signed out, no record is a purchase of the account: the question is not asked.
        bool loggedIn = false;
        std::optional<VDTagMask> tag;
        VDTagMask excluded;
        VDTagMask excludedButCloud;
    };
    CategoryFacts categoryFacts() const;
    bool passesCategory(const VDGame &game) const;
    bool passesCategory(const VDGame &game, const CategoryFacts &facts) const;
    bool passesSearch(const VDGame &game) const;
    bool passesDownloads(const VDGame &game) const;

    Services services_;
    bool gearMenusEnabled_ = false;
    std::optional<std::string> currentTag_;
    std::optional<std::string> categoryName_;
    std::vector<std::string> excludeTags_;
    std::optional<std::string> searchString_;
    // The filter the search replaced, for an emptied search to bring back.
    struct FilterBeforeSearch {
        PredicateRef predicate;
        std::optional<std::string> tag;
        std::optional<std::string> categoryName;
        bool gearMenusEnabled = false;
    };
    std::optional<FilterBeforeSearch> beforeSearch_;

    std::optional<CategoryFacts> passFacts_; // during rearrangeObjects only
    std::optional<std::string> passSearch_;   // the search string folded, during rearrangeObjects only
    bool passSearchesHidden_ = false;          // during rearrangeObjects only
    // What the search asks of a record, kept until the record changes: every key of a search
    // asks the whole library, whose titles a record holds among its other values, unfolded.
    // One row per content index, read in content order, and told of changes by the change
    // journal: a search key reads neither another table nor the records themselves.
    struct SearchText {
        const VDGame *record = nullptr; // null: unread, or its record changed
        std::uint64_t revision = 0;
        bool verify = false; // its record's revision is to be compared (the journal forgot)
        bool hidden = false;
        std::string folded;
    };
    mutable std::vector<SearchText> searchTexts_;
    std::uint64_t searchTextsJournal_ = 0; // the rows follow the changes numbered before it
    // The text of the content row holding the record, read again when it is unread or the
    // record changed.
    const SearchText &searchTextOf(std::size_t row, const VDGame &game) const;
    // Marks the rows of the records changed before `end` since the texts last followed the
    // journal.
    void followSearchTextChanges(std::uint64_t end);
    void rearrangementBegins(std::uint64_t journalEnd) override;
    void contentRowsInserted(std::size_t index, std::size_t count) override;
    void contentRowErased(std::size_t index) override;
    // The search's filter context: its text and whether hidden games are searched.
    static std::string searchContext(const std::optional<std::string> &text, bool hiddenToo);
    PredicateRef defaultPredicate_;
    PredicateRef productIDPredicate_;
    PredicateRef searchPredicate_;
    PredicateRef downloadsPredicate_;
    PredicateRef dlcPredicate_;

    // Inputs of the product and DLC predicates.
    std::string filterProductID_;
    bool filteringLocals_ = false;
    std::optional<std::string> filterParentProductID_;

    Platform::ScopedObserver offlineObserver_;
    Platform::ScopedObserver onlineObserver_;
    Platform::ScopedObserver queueObserver_;
    std::optional<bool> queueActive_;
};
