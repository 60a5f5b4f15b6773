#pragma once
// A headless list model of game records: the content (each record at most once, by
// identity), a filter predicate, sort descriptors, and the arranged objects that
// rearrangeObjects recomputes from them. Setting the predicate or the sort descriptors
// rearranges at once; changing the content does not. Records may also be inserted and
// removed at an arranged index, which changes the arranged objects without rearranging.
// Selection is kept by identity across rearrangements. Main thread only.
//
// Each record's sort values are read once and kept until the record changes; when few
// records changed since the last rearrangement, only those move, each to the place a binary
// search finds, and the result is the one a full stable sort would give. The filter's
// answers are kept likewise while the filter and what it consults besides the records stay
// the same: only the records changed since (the change journal names them) and those whose
// answer consulted something else are asked again.

#include "Client/Games/VDSortDescriptor.hpp"
#include "Client/Games/VDSortKeyTable.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

class VDGame;

class VDArrayController {
  public:
    using Object = std::shared_ptr<VDGame>;
    using Predicate = std::function<bool(const VDGame &)>;
    // Predicates are compared by identity, so they are shared objects.
    using PredicateRef = std::shared_ptr<const Predicate>;
    using Observer = std::function<void()>;
    using ObserverToken = std::uint64_t;

    VDArrayController() = default;
    virtual ~VDArrayController() { *alive_ = false; }
    VDArrayController(const VDArrayController &) = delete;
    VDArrayController &operator=(const VDArrayController &) = delete;

    const std::vector<Object> &content() const { return content_; }
    bool contentContains(const VDGame &game) const { return contentIndexes_.count(&game) != 0; }
    const std::vector<Object> &arrangedObjects() const { return arranged_; }
    // Grows with every change of the arranged objects: the same number, the same records in
    // the same order (a view need not keep a copy to tell).
    std::uint64_t arrangementVersion() const { return arrangementVersion_; }

    const PredicateRef &filterPredicate() const { return filterPredicate_; }
    void setFilterPredicate(PredicateRef predicate);
    const std::vector<VDSortDescriptor> &sortDescriptors() const { return sortDescriptors_; }
    void setSortDescriptors(std::vector<VDSortDescriptor> descriptors);
    // The first sort descriptor, or none.
    std::optional<VDSortDescriptor> primarySortDescriptor() const;
    bool isFirstSortDescriptorAscending() const
    {
        return !sortDescriptors_.empty() && sortDescriptors_.front().ascending;
    }

    // Filters the content and sorts what passes with a stable sort.
    virtual void rearrangeObjects();
    // Sorts a view may ask for next (its other columns, each ascending): their values are
    // read in idle moments once the list is at rest, a slice at a time, and kept until their
    // records change, so that a sort by one of them reads only what changed since.
    void readSortsAhead(std::vector<std::vector<VDSortDescriptor>> sorts);
    // Runs fn once more of the sorts asked to be read ahead are read: when the other thread's
    // reading is kept, or every sort is read (at once when every one is).
    void afterReadingAhead(std::function<void()> fn);
    // Whether every sort asked to be read ahead is read.
    bool sortsAllReadAhead() const { return readAheadSort_ >= sortsReadAhead_.size() && !awayReading_; }
    // The first `count` objects the arrangement would hold were it sorted by the descriptors,
    // from their values read ahead, without sorting; empty while those are not all read.
    std::vector<Object> firstArrangedUnder(const std::vector<VDSortDescriptor> &descriptors,
                                           std::size_t count) const;

    // Arranged-index operations; an index out of range is refused and logged.
    void insertObjectAtArrangedObjectIndex(const Object &object, std::size_t index);
    void removeObjectAtArrangedObjectIndex(std::size_t index);

    bool clearsFilterPredicateOnInsertion() const { return clearsFilterPredicateOnInsertion_; }
    void setClearsFilterPredicateOnInsertion(bool clears) { clearsFilterPredicateOnInsertion_ = clears; }
    bool preservesSelection() const { return preservesSelection_; }
    void setPreservesSelection(bool preserves) { preservesSelection_ = preserves; }
    const std::vector<Object> &selectedObjects() const { return selected_; }
    void setSelectedObjects(std::vector<Object> objects);
    std::vector<std::size_t> selectionIndexes() const;
    // The arranged object at the (first) selection index; null when nothing is selected.
    Object firstSelectedObject() const;
    // Selects exactly that object (nothing when it is not arranged); whether the selection changed.
    bool setSelectedObject(const Object &object);

    // Called after every change of the arranged objects.
    ObserverToken addArrangedObjectsObserver(Observer observer);
    void removeArrangedObjectsObserver(ObserverToken token);
    // Called after every change of the selected objects.
    ObserverToken addSelectionObserver(Observer observer);
    void removeSelectionObserver(ObserverToken token);

  protected:
    // Everything the filter predicate consults besides the record and the outside answers
    // it notes: answers kept under the same text stay good until their record changes.
    // nullopt: not known, every record is asked again.
    virtual std::optional<std::string> filterContext() const;
    // Reads, for the rows of the content from `next` on (`most` of them), what a filter may
    // ask of them next, in idle moments after the sorts read ahead; true once every row is
    // read. `next` moves on.
    virtual bool readFilterAhead(std::size_t &next, std::size_t most);
    // Called by the filter predicate when its answer for the record consulted a state that
    // neither the record nor the filter context follows; that record is asked every time.
    void noteOutsideConsulted() const { outsideConsulted_ = true; }
    // Whether the filter, its context gone from `before` to `now`, lets through only records
    // it let through under `before` (a search word grown): only those, and the records
    // changed since, are asked again. False: not known.
    virtual bool filterNarrowed(const std::string &before, const std::string &now) const;
    // The content index of the record the filter predicate is asked about now: a subclass may
    // keep what its filter reads in a table beside the content, one row per record.
    std::size_t rowAsked() const { return rowAsked_; }
    // The content index of the record; nullopt when the content does not hold it (the record
    // may be gone: only its address is read).
    std::optional<std::size_t> contentIndexOf(const VDGame *game);
    // Called as a rearrangement begins, with the journal's next number when it began: records
    // changed before that number are asked again where they changed since the last one.
    virtual void rearrangementBegins(std::uint64_t) {}
    // The content gained `count` records at `index`, or lost the one there: such tables follow.
    virtual void contentRowsInserted(std::size_t, std::size_t) {}
    virtual void contentRowErased(std::size_t) {}

    // Content changes; none of them rearranges.
    bool appendToContent(const Object &object);
    // Places the records not in the content yet at that content index, in their order (past
    // the end: appended); the records inserted.
    std::vector<Object> insertIntoContent(const std::vector<Object> &objects, std::size_t index);
    bool removeFromContent(const VDGame &game);
    void arrangedObjectsDidChange();
    void selectionDidChange();

  private:
    // Reads the sort values of the passing rows whose records are unread or changed, noting
    // them in reread.
    void refreshPassingRows(const std::vector<char> &passes, std::vector<char> &reread);
    // The sort keys' rows, and a subclass's, follow the content.
    void insertRows(std::size_t index, std::size_t count);
    void eraseRow(std::size_t index);
    // The filter's answer for the record at a content index, noting whether it consulted
    // outside state.
    bool passesFilter(std::size_t index);
    // The content indexes to ask again when the filter's kept answers hold, and of those the
    // records changed since; false when every record must be asked. `narrowed`: the answers
    // held as the filter narrowed.
    bool rowsToAskAgain(const std::optional<std::string> &context, std::uint64_t journalEnd,
                        std::vector<std::size_t> &rows, std::vector<std::size_t> &changedRows, bool &narrowed);
    // Content indexes that pass the filter, in the order of the sort descriptors.
    std::vector<std::size_t> sortedPassingIndexes(const std::vector<char> &passes);
    // Makes the arranged objects the content's records at those indexes.
    void arrangeInOrder(const std::vector<std::size_t> &order, bool fewMoved);
    // An earlier arrangement (`previous`, whose filter answers were `previousPasses`) with
    // the moved records taken out and put back by binary search; empty when too many moved or
    // a value does not allow it.
    std::optional<std::vector<std::size_t>> movedIntoPreviousOrder(const std::vector<std::size_t> &previous,
                                                                   const std::vector<char> &previousPasses,
                                                                   const std::vector<char> &passes,
                                                                   const std::vector<char> &reread);
    // The same from an arrangement kept from before under the same order; empty when none will do.
    std::optional<std::vector<std::size_t>> movedIntoKeptOrder(const std::vector<char> &passes,
                                                               const std::vector<char> &reread,
                                                               std::uint64_t journalEnd);
    // Reads the next slice of the sorts read ahead, and asks for the next turn.
    void readAheadSlice();
    void scheduleReadAhead();
    // A large list's sorts whose values come from the records alone are read ahead on another
    // thread, all in one pass, while the main thread reads the others.
    void startReadingAway();
    void readAwayDone(const std::shared_ptr<VDSortKeyTable::AwayReading> &away);
    void afterSortsReadAheadDone();
    // The previous arrangement under every sort direction turned around, when the same
    // records pass with the same values; empty otherwise.
    std::optional<std::vector<std::size_t>> previousOrderTurnedAround(const std::vector<char> &passes,
                                                                      const std::vector<char> &reread);

    std::vector<Object> content_;
    VDSortKeyTable sortKeys_; // one row per content index
    // The content indexes of the arranged objects and the filter's answers of the last
    // rearrangement, while no content or arranged change since has made them stale.
    std::vector<std::size_t> arrangedIndexes_;
    std::vector<char> lastPasses_;
    bool arrangementIndexed_ = false;
    // The runs of two or more ties in arrangedIndexes_ (first place, length), once a turn
    // around has looked for them; kept while each rearrangement only turns the order around.
    using TieRun = std::pair<std::size_t, std::size_t>;
    std::optional<std::vector<TieRun>> tieRuns_;
    // Each content record's index; the indexes are good only while contentIndexesGood_, which
    // indexContent makes so.
    void indexContent();
    std::unordered_map<const VDGame *, std::size_t> contentIndexes_;
    bool contentIndexesGood_ = true;
    // Of the last rearrangement: the journal's next number when it began, the filter and
    // its context, and which answers consulted outside state (per content index).
    std::uint64_t journalStart_ = 0;
    PredicateRef lastPredicate_;
    std::optional<std::string> lastFilterContext_;
    std::vector<char> outsideAnswers_;
    mutable bool outsideConsulted_ = false;
    std::size_t rowAsked_ = 0;
    std::string lastOrder_; // the sort's order signature of the last rearrangement
    // Arrangements under other filters than the last, the latest last, kept to come back to
    // (the list a search replaced, a category shown before): a filter shown again asks only
    // the records changed since and moves them into the order it had. Dropped when content
    // indexes move.
    struct KeptArrangement {
        PredicateRef predicate;
        std::optional<std::string> filterContext;
        std::string order;
        std::uint64_t journalStart = 0;
        std::vector<char> passes;
        std::vector<char> outsideAnswers;
        std::vector<std::size_t> indexes;
    };
    static constexpr std::size_t arrangementsKept = 4;
    std::vector<KeptArrangement> keptArrangements_;
    // Makes the kept arrangement of the filter and order now the last one (no longer kept);
    // its order, or nothing when none was kept.
    std::optional<std::vector<std::size_t>> comeBackToKeptArrangement(const std::optional<std::string> &context);
    void keepArrangement(KeptArrangement arrangement);
    // Under a large list's order now, every record arranged, kept as the arrangement of no
    // filter once every value is read: a filter that lets in records the list leaves out now
    // (a search, another category) takes that order with the others taken out, not a sort.
    void keepWholeOrder();
    bool wholeOrderLooked_ = false; // since the read ahead began again
    std::vector<Object> arranged_;
    std::uint64_t arrangementVersion_ = 0;
    // Kept between rearrangements for their memory; the first holds no record between them.
    std::vector<Object> arrangedScratch_;
    std::vector<std::size_t> oldPlaceScratch_;
    std::vector<std::size_t> orderScratch_; // the arranged indexes before the last rearrangement
    // Gives the scratch lists room for `count` records now, touched, so that the next
    // rearrangement (a header click) finds its memory ready rather than fresh from the system.
    void readyScratchFor(std::size_t count);
    // The order scratch, emptied, to build an order in.
    std::vector<std::size_t> takeOrderScratch();
    PredicateRef filterPredicate_;
    std::vector<VDSortDescriptor> sortDescriptors_;
    std::vector<Object> selected_;
    bool clearsFilterPredicateOnInsertion_ = true;
    bool preservesSelection_ = true;
    std::vector<std::pair<ObserverToken, std::shared_ptr<Observer>>> observers_;
    std::vector<std::pair<ObserverToken, std::shared_ptr<Observer>>> selectionObservers_;
    ObserverToken nextToken_ = 1;
    std::vector<std::vector<VDSortDescriptor>> sortsReadAhead_;
    std::vector<std::function<void()>> afterReadingAhead_;
    std::size_t readAheadSort_ = 0; // the sort read now, and its next row
    std::size_t readAheadRow_ = 0;
    bool filterReadAhead_ = false; // every row read for the filter since the last change
    bool readAheadQueued_ = false;
    std::shared_ptr<VDSortKeyTable::AwayReading> awayReading_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    // Last: stopped and joined before anything else goes.
    std::jthread awayReader_;
};
