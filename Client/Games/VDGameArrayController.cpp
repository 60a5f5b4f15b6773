/*
 * Decides which games of the library are listed, keeps the content flag of the records in step
 * with the list, and edits tags and manual order. A rebuild method chooses a predicate and stores
 * what it should look for in members; the predicate reads those members when it is asked, and
 * rearrangeObjects runs the pass. For the length of a pass, account, network and search state is
 * held in snapshots, so that the rows are judged by the same facts. Folded titles are kept per
 * content row and follow the change journal, which spares a repeated search from folding unchanged
 * titles.
 */
#include "Client/Games/VDGameArrayController.hpp"

#include "Client/Downloads/VDDownloadManager.hpp"
#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameChangeJournal.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Games/VDGenreTransformer.hpp"
#include "Client/Server/VDUserManager.hpp"
#include "Client/Server/VDXMLRPCClient.hpp"
#include "Platform/Storage/UserDefaults.hpp"

#include <algorithm>
#include <glib.h>
#include <unordered_set>
#include <utility>

namespace {

// Not an owner: awakeFromNib sets it and the destructor clears it.
VDGameArrayController *shared = nullptr;

} // namespace

// With empty services, the questions fall back to shared state: the default notification centre,
// the user manager, the network flag and the standard settings. The purchase question has no such
// fallback and is answered with false.
VDGameArrayController::VDGameArrayController() : VDGameArrayController(Services{}) {}

VDGameArrayController::VDGameArrayController(Services services) : services_(std::move(services))
{
    // Views loaded later name the transformer in their bindings.
    VDGenreTransformer::registerTransformer();
    auto &centre = services_.notificationCenter ? *services_.notificationCenter
                                                : Platform::NotificationCenter::defaultCenter();
    offlineObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDXMLRPCClientOfflineNotification,
                                   [this](const Platform::Notification &) { xmlrpcClientOffline(); }));
    onlineObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(VDXMLRPCClientOnlineNotification,
                                   [this](const Platform::Notification &) { xmlrpcClientOnline(); }));
    queueObserver_ = Platform::ScopedObserver(
        centre, centre.addObserver(Downloads::VDDownloadQueueNotification,
                                   [this](const Platform::Notification &) { downloadQueueChanged(); }));
}

// Queue notifications may come often, but the list is arranged again only when the queue turns
// from active to idle or back. A missing queue service counts as idle.
void VDGameArrayController::downloadQueueChanged()
{
    const auto services = VDGameServices::current();
    const bool active = services->isDownloadQueueActive && services->isDownloadQueueActive();
    // Unknown before the first change: arranged again then too.
    if (std::exchange(queueActive_, active) != active)
        rearrangeObjects();
}

VDGameArrayController::~VDGameArrayController()
{
    // A later controller may have taken the place since, and its pointer must survive the end of
    // this one.
    if (shared == this)
        shared = nullptr;
}

VDGameArrayController *VDGameArrayController::sharedController()
{
    // Null until a controller has been through awakeFromNib, and again once that one is gone.
    return shared;
}

void VDGameArrayController::awakeFromNib()
{
    shared = this;
    setClearsFilterPredicateOnInsertion(false);
    setPreservesSelection(true);
    // An order set before this point is kept; the title order only fills the gap.
    if (sortDescriptors().empty())
        setSortDescriptors({VDSortDescriptor::title(true)});
    gearMenusEnabled_ = true;
}

// ---- Seams -------------------------------------------------------------------------------

bool VDGameArrayController::isLoggedIn() const
{
    if (services_.isLoggedIn)
        return services_.isLoggedIn();
    // A missing user manager counts as signed out.
    const auto *user = VDUserManager::sharedManager();
    return user && user->isLoggedIn();
}

bool VDGameArrayController::isAccountPurchase(const VDGame &game) const
{
    // The account's purchases change without the record changing.
    noteOutsideConsulted();
    // Without the service no game counts as purchased, which makes passesCategory reject every
    // game tagged as cloud.
    return services_.isAccountPurchase && services_.isAccountPurchase(game);
}

bool VDGameArrayController::isOnline() const
{
    return services_.isNetworkOnline ? services_.isNetworkOnline() : VDNetworkOnline.load();
}

Platform::UserDefaults &VDGameArrayController::defaults() const
{
    return services_.defaults ? *services_.defaults : Platform::UserDefaults::standardUserDefaults();
}

// ---- Predicates ----------------------------------------------------------------------------

VDGameArrayController::CategoryFacts VDGameArrayController::categoryFacts() const
{
    CategoryFacts facts;
    facts.online = isOnline();
    facts.loggedIn = isLoggedIn();
    // With no current tag the mask stays unset, and passesCategory then lets no game through.
    if (currentTag_)
        facts.tag = VDTagMask({*currentTag_});
    facts.excluded = VDTagMask(excludeTags_);
    std::vector<std::string> butCloud = excludeTags_;
    // Erases every copy, since rebuildFilter can add "cloud" twice: once for the setting and once
    // for being signed out.
    std::erase(butCloud, std::string("cloud"));
    facts.excludedButCloud = VDTagMask(butCloud);
    return facts;
}

// Describes in text what the current filter depends on besides the records, so that two passes can
// be compared. An empty string stands for no filter, and no value means that the dependencies
// cannot be described.
std::optional<std::string> VDGameArrayController::filterContext() const
{
    const auto &predicate = filterPredicate();
    if (!predicate || !*predicate)
        return std::string();
    std::string context;
    const auto add = [&context](std::string_view part) {
        context += part;
        context += '\n';
    };
    // Predicates are told apart by pointer, not by content. One that has not been made yet is null
    // and cannot equal the filter, which was found non-null above.
    if (predicate == defaultPredicate_) {
        add("category");
        add(debugShowAllContent.value_or(false) ? "all" : "");
        // During a pass the snapshot is described, so the text matches the facts the rows are
        // judged by.
        const CategoryFacts facts = passFacts_ ? *passFacts_ : categoryFacts();
        add(facts.online ? "online" : "offline");
        add(facts.loggedIn ? "signed in" : "signed out");
        add(currentTag_ ? "tag " + *currentTag_ : "no tag");
        for (const auto &tag : excludeTags_)
            add(tag);
    } else if (predicate == productIDPredicate_) {
        add(filteringLocals_ ? "local product" : "product");
        add(filterProductID_);
    } else if (predicate == searchPredicate_) {
        context += searchContext(searchString_, defaults().boolForKey("SearchHiddenGames"));
    } else if (predicate == dlcPredicate_) {
        add("dlc");
        add(filterParentProductID_ ? "of " + *filterParentProductID_ : "any");
    } else {
        // The downloads list follows a flag that no change number counts.
        return std::nullopt;
    }
    return context;
}

// For the text "po" without hidden games this gives "search\ntext po\n\n". No text and an empty
// text stay distinct, as "no text" and "text ". filterNarrowed takes this layout apart again, so
// the two must change together.
std::string VDGameArrayController::searchContext(const std::optional<std::string> &text, bool hiddenToo)
{
    return std::string("search\n") + (text ? "text " + *text : "no text") + "\n" + (hiddenToo ? "hidden too" : "") + "\n";
}

// True when each game the new search can find was already found by the earlier one, as when "po"
// grows to "port". Any doubt gives false.
bool VDGameArrayController::filterNarrowed(const std::string &before, const std::string &now) const
{
    if (filterPredicate() != searchPredicate_ || !searchString_)
        return false;
    const bool hiddenToo = defaults().boolForKey("SearchHiddenGames");
    if (now != searchContext(searchString_, hiddenToo))
        return false;
    // The text searched before, read back from its context.
    const std::string head = "search\ntext ";
    // What follows the text: two characters without hidden games, twelve with them. In
    // "search\ntext po\n\n" the head takes 12 of 16 characters and the tail 2, which leaves "po".
    const std::string tail = searchContext(std::string(), hiddenToo).substr(head.size());
    // The length test also keeps the unsigned subtraction below from wrapping round.
    if (before.size() < head.size() + tail.size() || before.compare(0, head.size(), head) != 0)
        return false;
    const std::string earlier = before.substr(head.size(), before.size() - head.size() - tail.size());
    // Building the context again proves that the cut was right. It fails when the hidden setting
    // differed, because the tail then has another length.
    if (before != searchContext(earlier, hiddenToo))
        return false;
    // Case folding takes each character on its own: a title whose folded text holds the
    // folded new word, which holds the earlier one whole, holds the folded earlier word.
    const std::string &text = *searchString_;
    // An empty search finds nothing, so going from it to a word widens the list. Both texts must
    // be valid UTF-8 for the folding argument above to hold.
    return !earlier.empty() && g_utf8_validate(earlier.data(), gssize(earlier.size()), nullptr) &&
           g_utf8_validate(text.data(), gssize(text.size()), nullptr) && text.find(earlier) != std::string::npos;
}

// Takes the snapshots, runs the base pass, then drops them, so that a predicate asked outside a
// pass reads live state. The search word must be set before the base call: rearrangementBegins
// brings the kept titles up to date only when it is there.
void VDGameArrayController::rearrangeObjects()
{
    passFacts_ = categoryFacts();
    if (searchString_ && !searchString_->empty()) {
        passSearch_ = CStrings::caseFolded(*searchString_);
        passSearchesHidden_ = defaults().boolForKey("SearchHiddenGames");
    }
    VDArrayController::rearrangeObjects();
    passFacts_.reset();
    passSearch_.reset();
}

bool VDGameArrayController::passesCategory(const VDGame &game) const
{
    if (debugShowAllContent.value_or(false))
        return true;
    // Outside a pass the facts are gathered anew for this single game.
    return passFacts_ ? passesCategory(game, *passFacts_) : passesCategory(game, categoryFacts());
}

// The tests run from cheap to costly, and each can only reject. A game must suit the network and
// account state, carry the current tag and carry none of the excluded ones.
bool VDGameArrayController::passesCategory(const VDGame &game, const CategoryFacts &facts) const
{
    static const std::uint32_t cloud = VDGame::commonTagBit("cloud");
    static const std::uint32_t purchase = VDGame::commonTagBit("purchase");
    // Offline, only games that are ready remain listed.
    if (!facts.online && !game.isReady())
        return false;
    const std::uint32_t tags = game.commonTagBits();
    bool keepCloud = false;
    if ((tags & cloud) != 0) {
        if (!facts.loggedIn || !isAccountPurchase(game))
            return false;
        // Keys for an external service stay visible while cloud games are hidden.
        keepCloud = game.isStaticNoDownloadExternalServiceAppType();
    }
    // The purchase lookup last: it is the only costly question.
    if ((tags & purchase) != 0 && !game.isGameReady() && (!facts.loggedIn || !isAccountPurchase(game)))
        return false;
    if (!facts.tag || !facts.tag->matchesAny(game))
        return false;
    // With "cloud", "hidden" and "linked" excluded, a kept cloud game is tested against "hidden"
    // and "linked" alone, so either of those still removes it.
    return !(keepCloud ? facts.excludedButCloud : facts.excluded).matchesAny(game);
}

bool VDGameArrayController::passesSearch(const VDGame &game) const
{
    // An empty search lists nothing rather than everything.
    if (!searchString_ || searchString_->empty())
        return false;
    // The search string is folded once for a whole pass, and each title once until it changes.
    const std::size_t row = rowAsked();
    // The kept text may be used only if the row being asked about really holds this game.
    // Otherwise the slower path below reads the record directly.
    if (passSearch_ && row < content().size() && content()[row].get() == &game) {
        const SearchText &text = searchTextOf(row, game);
        return (!text.hidden || passSearchesHidden_) && text.folded.find(*passSearch_) != std::string::npos;
    }
    if (game.isTaggedWithHidden() && !defaults().boolForKey("SearchHiddenGames"))
        return false;
    return CStrings::containsStringIgnoringCase(game.title(), *searchString_);
}

// Gives the folded title and hidden flag kept for a content row, reading the record only when
// needed. The row must lie within the content. The reference holds only until rows are inserted,
// erased or resized.
const VDGameArrayController::SearchText &VDGameArrayController::searchTextOf(std::size_t row, const VDGame &game) const
{
    if (row >= searchTexts_.size())
        searchTexts_.resize(content().size());
    SearchText &text = searchTexts_[row];
    // The rows follow the content: a row's record is the same object for as long as it is there.
    if (text.record == &game && !text.verify)
        return text;
    // Taken before the values are read: a change meanwhile reads them again next time.
    const std::uint64_t revision = game.revision();
    // A row marked for verification whose revision still matches keeps its folded title; only the
    // mark is cleared.
    if (text.record != &game || text.revision != revision) {
        text.record = &game;
        text.revision = revision;
        text.hidden = game.isTaggedWithHidden();
        text.folded = CStrings::caseFolded(game.title());
    }
    text.verify = false;
    return text;
}

void VDGameArrayController::rearrangementBegins(std::uint64_t journalEnd)
{
    // The pass asks again only the records changed before its own number: the texts follow
    // the journal to that same number, so that none of those is answered from an old title.
    if (passSearch_)
        followSearchTextChanges(journalEnd);
}

// Brings the kept texts up to the journal number `end`. Changed records lose their text and are
// folded again when next asked for.
void VDGameArrayController::followSearchTextChanges(std::uint64_t end)
{
    // `end` was taken before any text is read: a change numbered from it is the next look's.
    if (end < searchTextsJournal_)
        return; // the rows follow a later number already
    std::vector<const VDGame *> changed;
    if (VDGameChangeJournal::recordsChangedBetween(searchTextsJournal_, end, changed)) {
        for (const VDGame *record : changed)
            if (const auto row = contentIndexOf(record); row && *row < searchTexts_.size())
                searchTexts_[*row].record = nullptr;
    } else {
        // The journal could not list the changes, so every row is suspect. Marking them costs a
        // comparison of revisions per row later, not a new folding of every title.
        for (auto &text : searchTexts_)
            text.verify = true;
    }
    searchTextsJournal_ = end;
}

// Keeps the texts aligned with the content. Inserting 2 rows at 1 into 3 texts leaves blanks at 1
// and 2 and moves the old row 1 to 3. Rows past the end need nothing, as searchTextOf grows the
// list on demand.
void VDGameArrayController::contentRowsInserted(std::size_t index, std::size_t count)
{
    if (index < searchTexts_.size())
        searchTexts_.insert(searchTexts_.begin() + static_cast<std::ptrdiff_t>(index), count, SearchText{});
}

// Besides keeping the alignment, this drops the pointer to a departing record, whose address a
// later record might be given.
void VDGameArrayController::contentRowErased(std::size_t index)
{
    if (index < searchTexts_.size())
        searchTexts_.erase(searchTexts_.begin() + static_cast<std::ptrdiff_t>(index));
}

// Fills the kept texts in portions of at most `most` rows and returns true once all are read. With
// 250 records and portions of 100, `next` goes to 100, 200 and 250, and the third call returns
// true.
bool VDGameArrayController::readFilterAhead(std::size_t &next, std::size_t most)
{
    // The journal is followed once, at the start of a run, before any text is read.
    if (next == 0)
        followSearchTextChanges(VDGameChangeJournal::nextNumber());
    const auto &records = content();
    const std::size_t end = std::min(records.size(), next + most);
    for (; next < end; ++next)
        searchTextOf(next, *records[next]);
    return next >= records.size();
}

bool VDGameArrayController::passesDownloads(const VDGame &game) const
{
    // The flag alone is enough, whatever the download status or purchase.
    if (game.showInDownloadsList())
        return true;
    const bool downloadStatus = game.isDownloadInitialized() || game.isDownloadHandshake() ||
                                game.isDownloadStart() || game.isDownloadStop() || game.isDownloadVerify() ||
                                game.isDownloadFail();
    // A game tagged as a purchase must still belong to the account to be listed for its status.
    return downloadStatus && !(game.isTaggedWithPurchase() && !isAccountPurchase(game));
}

// Made on first use and kept, like the other predicates here: filterContext and rebuildFilter
// recognise a filter by this very object, so a fresh one on each call would break them.
const VDArrayController::PredicateRef &VDGameArrayController::defaultPredicateFilter()
{
    if (!defaultPredicate_)
        defaultPredicate_ =
            std::make_shared<Predicate>([this](const VDGame &game) { return passesCategory(game); });
    return defaultPredicate_;
}

const VDArrayController::PredicateRef &VDGameArrayController::productIDPredicateFilter()
{
    if (!productIDPredicate_)
        productIDPredicate_ = std::make_shared<Predicate>([this](const VDGame &game) {
            const std::string value = filteringLocals_ ? game.localCloudLinkedProductID() : game.productID();
            // A game without an ID never matches, even when the ID looked for is empty too.
            return !value.empty() && value == filterProductID_;
        });
    return productIDPredicate_;
}

const VDArrayController::PredicateRef &VDGameArrayController::searchPredicateFilter()
{
    if (!searchPredicate_)
        searchPredicate_ =
            std::make_shared<Predicate>([this](const VDGame &game) { return passesSearch(game); });
    return searchPredicate_;
}

const VDArrayController::PredicateRef &VDGameArrayController::downloadsPredicateFilter()
{
    if (!downloadsPredicate_)
        downloadsPredicate_ =
            std::make_shared<Predicate>([this](const VDGame &game) { return passesDownloads(game); });
    return downloadsPredicate_;
}

const VDArrayController::PredicateRef &VDGameArrayController::dlcPredicateFilter()
{
    if (!dlcPredicate_)
        dlcPredicate_ = std::make_shared<Predicate>([this](const VDGame &game) {
            // Without a parent ID, every game tagged as DLC passes.
            return game.isTaggedWithDLC() &&
                   (!filterParentProductID_ || game.parentPID() == *filterParentProductID_);
        });
    return dlcPredicate_;
}

// ---- Lists -----------------------------------------------------------------------------------

void VDGameArrayController::rebuildFilter()
{
    // No current tag means that a filter other than a category is in force. It is left alone,
    // except when a search has been emptied and the filter from before it can come back.
    if (!currentTag_) {
        if (!beforeSearch_ || (searchString_ && !searchString_->empty()) || filterPredicate() != searchPredicate_)
            return;
        auto before = std::move(*beforeSearch_);
        beforeSearch_.reset();
        currentTag_ = std::move(before.tag);
        categoryName_ = std::move(before.categoryName);
        // The search was started from a filter without a tag, so its predicate is put back as it
        // was. If there was a tag, the code goes on and builds the category from the present
        // settings.
        if (!currentTag_) {
            gearMenusEnabled_ = before.gearMenusEnabled;
            setFilterPredicate(std::move(before.predicate));
            return;
        }
    }
    auto &settings = defaults();
    excludeTags_.clear();
    if (!settings.boolForKey("ShowCloudGames"))
        excludeTags_.emplace_back("cloud");
    if (!isLoggedIn())
        excludeTags_.emplace_back("cloud");
    if (!settings.boolForKey("ShowHiddenGames"))
        excludeTags_.emplace_back("hidden");
    if (!settings.boolForKey("ShowIncompatibleGames"))
        excludeTags_.emplace_back("cpudisabled");
    if (!settings.boolForKey("ShowKeyOnlyGames"))
        excludeTags_.emplace_back("keyonly");
    // Excluded whatever the settings say.
    excludeTags_.emplace_back("linked");
    setFilterPredicate(defaultPredicateFilter());
    gearMenusEnabled_ = true;
}

void VDGameArrayController::rebuildFilterAndRearrangeObjects()
{
    rebuildFilter();
    rearrangeObjects();
}

// Clearing the tag marks the filter as not being a category, so a later rebuildFilter leaves it in
// place. The downloads and DLC filters rely on the same rule.
void VDGameArrayController::rebuildFilterWithProductID(const std::string &productID, bool filteringLocals)
{
    currentTag_.reset();
    categoryName_.reset();
    filterProductID_ = productID;
    filteringLocals_ = filteringLocals;
    setFilterPredicate(productIDPredicateFilter());
    gearMenusEnabled_ = false;
}

void VDGameArrayController::rebuildFilterForSearch()
{
    // Saved only on entering the search. This runs again while the search is in force, and saving
    // then would replace the category to return to with the search itself.
    if (filterPredicate() != searchPredicateFilter())
        beforeSearch_ = FilterBeforeSearch{filterPredicate(), currentTag_, categoryName_, gearMenusEnabled_};
    currentTag_.reset();
    categoryName_.reset();
    setFilterPredicate(searchPredicateFilter());
    gearMenusEnabled_ = false;
}

void VDGameArrayController::rebuildFilterForDownloads()
{
    currentTag_.reset();
    categoryName_.reset();
    setFilterPredicate(downloadsPredicateFilter());
    gearMenusEnabled_ = false;
}

void VDGameArrayController::rebuildFilterForDLCWithProductID(
    const std::optional<std::string> &parentProductID)
{
    currentTag_.reset();
    categoryName_.reset();
    filterParentProductID_ = parentProductID;
    setFilterPredicate(dlcPredicateFilter());
    gearMenusEnabled_ = false;
}

// Takes the mark from games that are ready or have no status. passesDownloads may still list a
// game whose download status keeps it there.
void VDGameArrayController::clearFinishedDownloads()
{
    for (const auto &game : content())
        if (game->isReady() || game->isStatusNil())
            game->setShowInDownloadsList(false);
}

// ---- Content -----------------------------------------------------------------------------------

void VDGameArrayController::addGameToContent(const Object &game)
{
    // The flag is set only if the content took the game.
    if (game && appendToContent(game))
        game->setInContentArray(true);
}

void VDGameArrayController::addGamesToContent(const std::vector<Object> &games)
{
    for (const auto &game : games)
        addGameToContent(game);
}

// Returns how many games were really inserted, which may be fewer than were given; the others keep
// their flag as it was.
std::size_t VDGameArrayController::insertGamesIntoContent(const std::vector<Object> &games, std::size_t contentIndex)
{
    const auto inserted = insertIntoContent(games, contentIndex);
    for (const auto &game : inserted)
        game->setInContentArray(true);
    return inserted.size();
}

void VDGameArrayController::insertGameToContent(const Object &game, std::size_t arrangedObjectIndex)
{
    if (!game || contentContains(*game))
        return;
    insertObjectAtArrangedObjectIndex(game, arrangedObjectIndex);
    // Asked again, because the flag must follow what the content holds and not what was requested.
    if (contentContains(*game))
        game->setInContentArray(true);
}

void VDGameArrayController::removeGameFromContent(const Object &game)
{
    if (!game)
        return;
    // Cleared first, so the last changes of a departing record are not saved.
    game->setInContentArray(false);
    removeFromContent(*game);
}

// All flags are cleared before the first removal, so nothing set off by a removal finds another
// game of the batch still marked as content.
void VDGameArrayController::removeGamesFromContent(const std::vector<Object> &games)
{
    for (const auto &game : games)
        if (game)
            game->setInContentArray(false);
    for (const auto &game : games)
        if (game)
            removeFromContent(*game);
}

void VDGameArrayController::obliterateGame(const Object &game)
{
    if (!game)
        return;
    // The archive goes last, when the record has left the content and the list no longer shows it.
    removeGameFromContent(game);
    rearrangeObjects();
    game->removeArchive();
}

void VDGameArrayController::obliterateGames(const std::vector<Object> &games)
{
    removeGamesFromContent(games);
    // One pass serves the whole batch.
    rearrangeObjects();
    for (const auto &game : games)
        if (game)
            game->removeArchive();
}

// ---- Tags and order ------------------------------------------------------------------------------

void VDGameArrayController::reIndexAscending(bool ascending)
{
    if (!currentTag_)
        return;
    const auto &arranged = arrangedObjects();
    const auto count = static_cast<std::int64_t>(arranged.size());
    // Three games get 0, 1, 2 when ascending and 2, 1, 0 otherwise.
    for (std::int64_t k = 0; k < count; ++k)
        arranged[static_cast<std::size_t>(k)]->setIndexForTag(ascending ? k : count - 1 - k, *currentTag_);
}

void VDGameArrayController::addTag(const std::string &tag, const std::set<std::size_t> &arrangedObjectIndexes)
{
    // The set is sorted, so its last index is the largest. One index out of range rejects the
    // whole request, and no game is tagged in part.
    if (tag.empty() || arrangedObjectIndexes.empty() ||
        *arrangedObjectIndexes.rbegin() >= arrangedObjects().size())
        return;
    // Copied: adding a tag may change what the list arranges.
    const auto arranged = arrangedObjects();
    for (std::size_t index : arrangedObjectIndexes)
        arranged[index]->addTag(tag);
}

void VDGameArrayController::removeTag(const std::string &tag)
{
    if (tag.empty())
        return;
    // Only the listed games lose the tag, while removeDeletedCategoryTag goes through the whole
    // content. The copy keeps the loop steady if removing a tag changes the list.
    const auto arranged = arrangedObjects();
    for (const auto &game : arranged)
        game->removeTag(tag);
}

void VDGameArrayController::removeDeletedCategoryTag(const std::string &tag)
{
    if (tag.empty())
        return;
    const auto games = content();
    for (const auto &game : games)
        if (game->isTaggedWith(tag))
            game->removeTag(tag);
}

void VDGameArrayController::hackSetHasDLCForPID(const std::string &productID)
{
    for (const auto &game : content()) {
        // At most one game is marked per call. One that already has the flag is passed over and
        // the search goes on.
        if (game->productID() == productID && !game->hasDLC()) {
            game->setHasDLC(true);
            return;
        }
    }
}

// Moves the rows to the gap before `toIndex`, counted before the move, and keeps their order. From
// A B C D E, moving {3, 4} to 1 gives A D E B C, and moving {0, 1} to 3 gives C A B D E.
void VDGameArrayController::moveObjectsInArrangedObjectsFromIndexes(const std::set<std::size_t> &indexes,
                                                                    std::size_t toIndex)
{
    const std::size_t count = arrangedObjects().size();
    // An index equal to the count is allowed and means the end of the list.
    if (indexes.empty() || *indexes.rbegin() >= count || toIndex > count) {
        if (!indexes.empty())
            VDLog(VDLogLevelWarning, "Row move outside the {} arranged games ignored", count);
        return;
    }
    std::size_t offset = 0;
    // Goes from the last row to the first, so that each row lands in front of those already moved.
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        std::size_t row;
        if (*it < toIndex) {
            row = *it;
            // Taking out a row above the gap moves the gap up by one.
            --toIndex;
        } else {
            // Each row brought up from below pushes the remaining ones down by one. In the move of
            // {3, 4} to 1, D is found at 4 once E has moved.
            row = *it + offset;
            ++offset;
        }
        // Held by value, so the record outlives its removal from the list.
        const Object game = arrangedObjects()[row];
        // The record stays in the library throughout: its flag is not touched.
        removeObjectAtArrangedObjectIndex(row);
        insertObjectAtArrangedObjectIndex(game, toIndex);
    }
}

bool VDGameArrayController::currentTagPreventsFinderDrop() const
{
    return currentTag_ &&
           (*currentTag_ == "purchase" || *currentTag_ == "demo" || currentTag_->starts_with("custom"));
}

bool VDGameArrayController::dragAndDropAllowed() const
{
    // The first test matters: before the category predicate is made, a null filter would compare
    // equal to it. Beyond that, the leading sort key must contain "categoryTags", in any case.
    return defaultPredicate_ && filterPredicate() == defaultPredicate_ && !sortDescriptors().empty() &&
           CStrings::containsStringIgnoringCase(sortDescriptors().front().key, "categoryTags");
}
