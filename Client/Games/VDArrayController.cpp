#include "Client/Games/VDArrayController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameChangeJournal.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/TwoHalves.hpp"
#include "Platform/Core/UsableProcessors.hpp"
#include "Platform/Core/UserMotion.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>
#include <stop_token>
#include <thread>
#include <utility>

void VDArrayController::setFilterPredicate(PredicateRef predicate)
{
    filterPredicate_ = std::move(predicate);
    rearrangeObjects();
}

void VDArrayController::setSortDescriptors(std::vector<VDSortDescriptor> descriptors)
{
    sortDescriptors_ = std::move(descriptors);
    rearrangeObjects();
}

void VDArrayController::rearrangeObjects()
{
    // Taken before any record is read: a change made during this pass is the next one's.
    const std::uint64_t journalEnd = VDGameChangeJournal::nextNumber();
    rearrangementBegins(journalEnd);
    const std::size_t count = content_.size();
    const bool sameOrder = sortKeys_.begin(sortDescriptors_);
    const bool turnedAround = sortKeys_.turnedAround();
    const auto context = filterContext();

    // Another filter than the last arrangement's: the last one's is kept to come back to,
    // and one kept before comes back.
    std::optional<KeptArrangement> left;
    std::optional<std::vector<std::size_t>> keptOrder;
    if (arrangementIndexed_ && (filterPredicate_ != lastPredicate_ || context != lastFilterContext_)) {
        left = KeptArrangement{lastPredicate_, lastFilterContext_, lastOrder_,     journalStart_,
                               lastPasses_,    outsideAnswers_,    arrangedIndexes_};
        keptOrder = comeBackToKeptArrangement(context);
    }
    std::vector<std::size_t> askAgain;
    std::vector<std::size_t> changedRows;
    bool narrowed = false;
    const bool keptAnswers = rowsToAskAgain(context, journalEnd, askAgain, changedRows, narrowed);
    std::vector<char> passes;
    std::vector<char> reread(count);
    if (keptAnswers) {
        passes = lastPasses_;
        passes.resize(count);
        outsideAnswers_.resize(count);
        for (std::size_t i : askAgain)
            passes[i] = passesFilter(i);
        if (!sortDescriptors_.empty() && sortKeys_.keptValues()) {
            for (std::size_t i : askAgain)
                if (passes[i])
                    reread[i] = sortKeys_.refresh(i, *content_[i]);
        } else if (!sortDescriptors_.empty()) {
            // Other descriptors than the last arrangement's: each passing row is checked
            // against its record's revision, and read only when unread or changed.
            refreshPassingRows(passes, reread);
        }
    } else {
        passes.resize(count);
        outsideAnswers_.assign(count, 0);
        for (std::size_t i = 0; i < count; ++i)
            passes[i] = passesFilter(i);
        if (!sortDescriptors_.empty())
            refreshPassingRows(passes, reread);
    }

    std::vector<std::size_t> order;
    std::optional<std::vector<std::size_t>> moved;
    std::optional<std::vector<std::size_t>> turned;
    if (sortDescriptors_.empty()) {
        order = takeOrderScratch();
        for (std::size_t i = 0; i < count; ++i)
            if (passes[i])
                order.push_back(i);
    } else if (keptOrder) {
        // Made under the same order. Every row it shows is read if it is not (the values may
        // have been read anew since), and a record changed since moves even where the
        // arrangements between read it again.
        if (keptAnswers) {
            refreshPassingRows(passes, reread);
            for (std::size_t i : changedRows)
                reread[i] = passes[i];
            moved = movedIntoPreviousOrder(*keptOrder, lastPasses_, passes, reread);
        }
        order = moved ? std::move(*moved) : sortedPassingIndexes(passes);
    } else {
        if (sameOrder && arrangementIndexed_)
            moved = movedIntoPreviousOrder(arrangedIndexes_, lastPasses_, passes, reread);
        else if (turnedAround && arrangementIndexed_)
            turned = previousOrderTurnedAround(passes, reread);
        // A list of records most of which a list kept from before held in the same order (a
        // category of the whole library) is that order with the others taken out.
        if (!moved && !turned)
            moved = movedIntoKeptOrder(passes, reread, journalEnd);
        order = moved ? std::move(*moved) : turned ? std::move(*turned) : sortedPassingIndexes(passes);
    }

    arrangeInOrder(order, moved.has_value());
    arrangedIndexes_.swap(order);
    orderScratch_ = std::move(order);
    readyScratchFor(content_.size());
    // The runs of ties follow only an arrangement turned around from the one they were found in.
    if (!turned)
        tieRuns_.reset();
    if (left && !narrowed)
        keepArrangement(std::move(*left));
    lastPasses_ = std::move(passes);
    arrangementIndexed_ = true;
    journalStart_ = journalEnd;
    lastPredicate_ = filterPredicate_;
    lastFilterContext_ = context;
    lastOrder_ = sortKeys_.orderSignature();
    if (!preservesSelection_)
        selected_.clear();
    arrangedObjectsDidChange();
}

void VDArrayController::refreshPassingRows(const std::vector<char> &passes, std::vector<char> &reread)
{
    const auto refreshRows = [this, &passes, &reread](std::size_t from, std::size_t to) {
        // The records a few rows on are fetched while this one is read.
        constexpr std::size_t ahead = 16;
        for (std::size_t i = from; i < to; ++i) {
            if (i + ahead < to && passes[i + ahead])
                content_[i + ahead]->prefetchRevision();
            if (passes[i])
                reread[i] = sortKeys_.refresh(i, *content_[i]) || reread[i];
        }
    };
    // A column's first sort reads every record, a few milliseconds a thousand: where the
    // values come from the records alone, two threads read half each of those not read yet
    // (the read-ahead reads from the top).
    constexpr std::size_t fewestToShare = 16384;
    if (sortKeys_.refreshesOnAnyThread())
        Platform::inTwoParts(passes.size(), sortKeys_.middleOfUnread(passes), fewestToShare, refreshRows);
    else
        refreshRows(0, passes.size());
}

std::optional<std::string> VDArrayController::filterContext() const
{
    if (filterPredicate_ && *filterPredicate_)
        return std::nullopt;
    return std::string();
}

bool VDArrayController::filterNarrowed(const std::string &, const std::string &) const
{
    return false;
}

std::optional<std::vector<std::size_t>>
VDArrayController::comeBackToKeptArrangement(const std::optional<std::string> &context)
{
    const auto kept = std::find_if(keptArrangements_.begin(), keptArrangements_.end(), [&](const auto &arrangement) {
        return arrangement.predicate == filterPredicate_ && arrangement.filterContext && arrangement.filterContext == context &&
               arrangement.order == sortKeys_.orderSignature();
    });
    if (kept == keptArrangements_.end())
        return std::nullopt;
    lastPredicate_ = kept->predicate;
    lastFilterContext_ = kept->filterContext;
    journalStart_ = kept->journalStart;
    lastPasses_ = std::move(kept->passes);
    outsideAnswers_ = std::move(kept->outsideAnswers);
    std::vector<std::size_t> order = std::move(kept->indexes);
    keptArrangements_.erase(kept);
    return order;
}

void VDArrayController::keepArrangement(KeptArrangement arrangement)
{
    if (!arrangement.filterContext)
        return; // its answers cannot be told from another's
    std::erase_if(keptArrangements_, [&](const auto &kept) {
        return kept.predicate == arrangement.predicate && kept.filterContext == arrangement.filterContext;
    });
    keptArrangements_.push_back(std::move(arrangement));
    if (keptArrangements_.size() > arrangementsKept)
        keptArrangements_.erase(keptArrangements_.begin());
}

void VDArrayController::keepWholeOrder()
{
    // Below this a sort takes no longer than taking records out of a kept order.
    constexpr std::size_t fewestKept = 16384;
    const std::size_t count = content_.size();
    if (sortDescriptors_.empty() || count < fewestKept || !arrangementIndexed_ ||
        arrangedIndexes_.size() == count || sortKeys_.size() != count || !sortKeys_.valuesFollowRevisions())
        return;
    const std::string &order = sortKeys_.orderSignature();
    const bool kept =
        std::any_of(keptArrangements_.begin(), keptArrangements_.end(), [&](const auto &arrangement) {
            return !arrangement.predicate && arrangement.order == order;
        });
    if (kept || !sortKeys_.everyRowRead())
        return;
    // A record changed from here on moves when the order is used; one changed before and not
    // read again since is found changed then, as it passes.
    KeptArrangement whole;
    whole.filterContext = std::string(); // no filter
    whole.order = order;
    whole.journalStart = VDGameChangeJournal::nextNumber();
    whole.passes.assign(count, 1);
    whole.outsideAnswers.assign(count, 0);
    whole.indexes.resize(count);
    std::iota(whole.indexes.begin(), whole.indexes.end(), std::size_t(0));
    sortKeys_.sortStably(whole.indexes);
    keepArrangement(std::move(whole));
}

bool VDArrayController::passesFilter(std::size_t index)
{
    if (!filterPredicate_ || !*filterPredicate_)
        return true;
    outsideConsulted_ = false;
    rowAsked_ = index;
    const bool passes = (*filterPredicate_)(*content_[index]);
    outsideAnswers_[index] = outsideConsulted_;
    return passes;
}

bool VDArrayController::rowsToAskAgain(const std::optional<std::string> &context, std::uint64_t journalEnd,
                                       std::vector<std::size_t> &rows, std::vector<std::size_t> &changedRows,
                                       bool &narrowed)
{
    const std::size_t count = content_.size();
    if (!context || !lastFilterContext_ || !arrangementIndexed_ || filterPredicate_ != lastPredicate_ ||
        lastPasses_.size() > count || outsideAnswers_.size() != lastPasses_.size())
        return false;
    const bool narrowing = *context != *lastFilterContext_;
    if (narrowing && !filterNarrowed(*lastFilterContext_, *context))
        return false;
    if (!sortDescriptors_.empty() && !sortKeys_.valuesFollowRevisions())
        return false;
    std::vector<const VDGame *> changed;
    if (!VDGameChangeJournal::recordsChangedBetween(journalStart_, journalEnd, changed))
        return false;
    // Past a sixteenth of the list, asking everything costs about as much.
    const std::size_t most = std::max<std::size_t>(64, count / 16);
    if (changed.size() > most)
        return false;
    indexContent();
    for (const VDGame *record : changed)
        if (const auto found = contentIndexes_.find(record); found != contentIndexes_.end())
            changedRows.push_back(found->second);
    rows = changedRows;
    for (std::size_t i = 0; i < outsideAnswers_.size(); ++i)
        if (outsideAnswers_[i])
            rows.push_back(i);
    // Appended since.
    for (std::size_t i = lastPasses_.size(); i < count; ++i)
        rows.push_back(i);
    // A narrowed filter lets through none it refused: the others are asked again, fewer than all.
    if (narrowing)
        for (std::size_t i = 0; i < lastPasses_.size(); ++i)
            if (lastPasses_[i])
                rows.push_back(i);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    narrowed = narrowing;
    return narrowing || rows.size() <= most;
}

void VDArrayController::arrangeInOrder(const std::vector<std::size_t> &order, bool fewMoved)
{
    const bool indexed = arrangementIndexed_ && arrangedIndexes_.size() == arranged_.size();
    if (indexed && order == arrangedIndexes_)
        return;
    if (indexed)
        ++arrangementVersion_;
    // After a few moves most places keep their record: only the others are written.
    if (indexed && fewMoved) {
        arranged_.resize(order.size());
        for (std::size_t k = 0; k < order.size(); ++k)
            if (k >= arrangedIndexes_.size() || arrangedIndexes_[k] != order[k])
                arranged_[k] = content_[order[k]];
        return;
    }
    // Records that were arranged already are moved from their old place, which leaves their
    // reference counts, kept in each record's own memory, untouched.
    // The two lists are kept between arrangements: made anew, each of a large library's would
    // be fresh memory for the system to hand over page by page at every header click.
    if (indexed) {
        constexpr std::size_t notArranged = static_cast<std::size_t>(-1);
        std::vector<std::size_t> &oldPlace = oldPlaceScratch_;
        oldPlace.assign(content_.size(), notArranged);
        for (std::size_t k = 0; k < arrangedIndexes_.size(); ++k)
            oldPlace[arrangedIndexes_[k]] = k;
        std::vector<Object> &arranged = arrangedScratch_;
        arranged.resize(order.size());
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t from = oldPlace[order[k]];
            arranged[k] = from == notArranged ? content_[order[k]] : std::move(arranged_[from]);
        }
        arranged_.swap(arranged);
        arranged.clear(); // the records no longer arranged, and the places moved from
        return;
    }
    bool changed = arranged_.size() != order.size();
    arranged_.resize(order.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        if (arranged_[k] != content_[order[k]]) {
            arranged_[k] = content_[order[k]];
            changed = true;
        }
    if (changed)
        ++arrangementVersion_;
}

void VDArrayController::readyScratchFor(std::size_t count)
{
    // Written once, not only reserved: the system hands memory over page by page as it is
    // first written, some ten microseconds a page here, which for 50,000 records was a few
    // milliseconds of the first header click.
    if (arrangedScratch_.capacity() < count) {
        arrangedScratch_.resize(count);
        arrangedScratch_.clear();
    }
    if (oldPlaceScratch_.capacity() < count)
        oldPlaceScratch_.assign(count, 0);
    if (orderScratch_.capacity() < count)
        orderScratch_.assign(count, 0);
}

std::vector<std::size_t> VDArrayController::takeOrderScratch()
{
    std::vector<std::size_t> order = std::move(orderScratch_);
    orderScratch_.clear();
    order.clear();
    return order;
}

std::vector<std::size_t> VDArrayController::sortedPassingIndexes(const std::vector<char> &passes)
{
    std::vector<std::size_t> order = takeOrderScratch();
    order.reserve(passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i)
        if (passes[i])
            order.push_back(i);
    sortKeys_.sortStably(order);
    return order;
}

void VDArrayController::indexContent()
{
    if (contentIndexesGood_)
        return;
    for (std::size_t i = 0; i < content_.size(); ++i)
        contentIndexes_[content_[i].get()] = i;
    contentIndexesGood_ = true;
}

std::optional<std::size_t> VDArrayController::contentIndexOf(const VDGame *game)
{
    indexContent();
    const auto found = contentIndexes_.find(game);
    return found == contentIndexes_.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

std::optional<std::vector<std::size_t>> VDArrayController::movedIntoKeptOrder(const std::vector<char> &passes,
                                                                             const std::vector<char> &reread,
                                                                             std::uint64_t journalEnd)
{
    for (auto kept = keptArrangements_.rbegin(); kept != keptArrangements_.rend(); ++kept) {
        if (kept->order != sortKeys_.orderSignature())
            continue;
        // A record changed since may have been read again by the arrangements between: it moves.
        std::vector<const VDGame *> changed;
        if (!VDGameChangeJournal::recordsChangedBetween(kept->journalStart, journalEnd, changed))
            continue;
        indexContent();
        std::vector<char> moving = reread;
        for (const VDGame *record : changed)
            if (const auto found = contentIndexes_.find(record); found != contentIndexes_.end())
                moving[found->second] = passes[found->second];
        if (auto order = movedIntoPreviousOrder(kept->indexes, kept->passes, passes, moving))
            return order;
    }
    return std::nullopt;
}

std::optional<std::vector<std::size_t>>
VDArrayController::movedIntoPreviousOrder(const std::vector<std::size_t> &previous,
                                          const std::vector<char> &previousPasses, const std::vector<char> &passes,
                                          const std::vector<char> &reread)
{
    // Each move shifts the list once; past a few dozen a full sort is as quick.
    constexpr std::size_t mostMoves = 64;
    std::vector<std::size_t> moving;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (!passes[i])
            continue;
        // A value that equals everything breaks the binary search: only a full sort keeps
        // the order such values get today.
        if (!sortKeys_.isOrdered(i))
            return std::nullopt;
        const bool passedBefore = i < previousPasses.size() && previousPasses[i];
        if (reread[i] || !passedBefore) {
            moving.push_back(i);
            if (moving.size() > mostMoves)
                return std::nullopt;
        }
    }
    std::vector<std::size_t> order = takeOrderScratch();
    order.reserve(passes.size());
    for (std::size_t index : previous)
        if (passes[index] && !reread[index])
            order.push_back(index);
    // With ties broken by content index the order is total, so each record has one place.
    const auto sortsFirst = [this](std::size_t a, std::size_t b) {
        const int result = sortKeys_.compare(a, b);
        return result != 0 ? result < 0 : a < b;
    };
    for (std::size_t index : moving)
        order.insert(std::lower_bound(order.begin(), order.end(), index, sortsFirst), index);
    return order;
}

std::optional<std::vector<std::size_t>>
VDArrayController::previousOrderTurnedAround(const std::vector<char> &passes, const std::vector<char> &reread)
{
    // Only the same records with the same values: anything else is sorted afresh.
    std::size_t passing = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (!passes[i])
            continue;
        if (reread[i] || !sortKeys_.isOrdered(i) || i >= lastPasses_.size() || !lastPasses_[i])
            return std::nullopt;
        ++passing;
    }
    if (passing != arrangedIndexes_.size())
        return std::nullopt;
    const std::size_t count = arrangedIndexes_.size();
    if (!tieRuns_) {
        // Found once per sorted arrangement: each turn after it reuses them.
        tieRuns_.emplace();
        for (std::size_t start = 0; start < count;) {
            std::size_t end = start + 1;
            while (end < count && sortKeys_.compare(arrangedIndexes_[end - 1], arrangedIndexes_[end]) == 0)
                ++end;
            if (end - start > 1)
                tieRuns_->push_back({start, end - start});
            start = end;
        }
    }
    std::vector<std::size_t> order = takeOrderScratch();
    order.assign(arrangedIndexes_.rbegin(), arrangedIndexes_.rend());
    // Ties came in content order and now run backwards: each run is turned back, and its
    // place noted for the next turn.
    std::vector<TieRun> turnedRuns;
    turnedRuns.reserve(tieRuns_->size());
    for (auto run = tieRuns_->rbegin(); run != tieRuns_->rend(); ++run) {
        const std::size_t start = count - run->first - run->second;
        const auto begin = order.begin() + static_cast<std::ptrdiff_t>(start);
        std::reverse(begin, begin + static_cast<std::ptrdiff_t>(run->second));
        turnedRuns.push_back({start, run->second});
    }
    *tieRuns_ = std::move(turnedRuns);
    return order;
}

void VDArrayController::insertObjectAtArrangedObjectIndex(const Object &object, std::size_t index)
{
    if (!object)
        return;
    if (index > arranged_.size()) {
        VDLog(VDLogLevelWarning, "Insertion index {} is beyond the {} arranged games", index,
              arranged_.size());
        return;
    }
    if (clearsFilterPredicateOnInsertion_)
        filterPredicate_.reset();
    // Placed in the content beside the record it now precedes, so content order follows.
    if (!contentContains(*object)) {
        auto position = content_.end();
        if (index < arranged_.size())
            position = std::find(content_.begin(), content_.end(), arranged_[index]);
        const auto row = static_cast<std::size_t>(position - content_.begin());
        content_.insert(position, object);
        insertRows(row, 1);
        contentIndexes_[object.get()] = 0;
        contentIndexesGood_ = false;
        keptArrangements_.clear();
    }
    arrangementIndexed_ = false;
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), object);
    ++arrangementVersion_;
    arrangedObjectsDidChange();
}

void VDArrayController::removeObjectAtArrangedObjectIndex(std::size_t index)
{
    if (index >= arranged_.size()) {
        VDLog(VDLogLevelWarning, "Removal index {} is beyond the {} arranged games", index, arranged_.size());
        return;
    }
    const Object object = arranged_[index];
    arranged_.erase(arranged_.begin() + static_cast<std::ptrdiff_t>(index));
    ++arrangementVersion_;
    arrangementIndexed_ = false;
    removeFromContent(*object);
    arrangedObjectsDidChange();
}

void VDArrayController::setSelectedObjects(std::vector<Object> objects)
{
    if (objects == selected_)
        return;
    selected_ = std::move(objects);
    selectionDidChange();
}

std::vector<std::size_t> VDArrayController::selectionIndexes() const
{
    std::vector<std::size_t> indexes;
    for (std::size_t i = 0; i < arranged_.size(); ++i)
        if (std::find(selected_.begin(), selected_.end(), arranged_[i]) != selected_.end())
            indexes.push_back(i);
    return indexes;
}

VDArrayController::Object VDArrayController::firstSelectedObject() const
{
    const auto indexes = selectionIndexes();
    return indexes.empty() ? nullptr : arranged_[indexes.front()];
}

bool VDArrayController::setSelectedObject(const Object &object)
{
    std::vector<Object> selection;
    if (object && std::find(arranged_.begin(), arranged_.end(), object) != arranged_.end())
        selection.push_back(object);
    if (selection == selected_)
        return false;
    selected_ = std::move(selection);
    selectionDidChange();
    return true;
}

std::optional<VDSortDescriptor> VDArrayController::primarySortDescriptor() const
{
    if (sortDescriptors_.empty())
        return std::nullopt;
    return sortDescriptors_.front();
}

VDArrayController::ObserverToken VDArrayController::addArrangedObjectsObserver(Observer observer)
{
    const ObserverToken token = nextToken_++;
    observers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void VDArrayController::removeArrangedObjectsObserver(ObserverToken token)
{
    std::erase_if(observers_, [token](const auto &entry) { return entry.first == token; });
}

VDArrayController::ObserverToken VDArrayController::addSelectionObserver(Observer observer)
{
    const ObserverToken token = nextToken_++;
    selectionObservers_.emplace_back(token, std::make_shared<Observer>(std::move(observer)));
    return token;
}

void VDArrayController::removeSelectionObserver(ObserverToken token)
{
    std::erase_if(selectionObservers_, [token](const auto &entry) { return entry.first == token; });
}

bool VDArrayController::appendToContent(const Object &object)
{
    if (!object || !contentIndexes_.try_emplace(object.get(), content_.size()).second)
        return false;
    content_.push_back(object);
    insertRows(content_.size() - 1, 1);
    return true;
}

std::vector<VDArrayController::Object> VDArrayController::insertIntoContent(const std::vector<Object> &objects,
                                                                          std::size_t index)
{
    std::vector<Object> inserted;
    if (index >= content_.size()) {
        for (const Object &object : objects)
            if (appendToContent(object))
                inserted.push_back(object);
        return inserted;
    }
    for (const Object &object : objects)
        if (object && contentIndexes_.try_emplace(object.get(), 0).second)
            inserted.push_back(object);
    if (inserted.empty())
        return inserted;
    // In one move: the records after the place shift once, not once per record.
    content_.insert(content_.begin() + static_cast<std::ptrdiff_t>(index), inserted.begin(), inserted.end());
    insertRows(index, inserted.size());
    contentIndexesGood_ = false;
    // Later content indexes moved up.
    arrangementIndexed_ = false;
    keptArrangements_.clear();
    return inserted;
}

bool VDArrayController::removeFromContent(const VDGame &game)
{
    if (!contentIndexes_.erase(&game))
        return false;
    contentIndexesGood_ = false;
    const auto position = std::find_if(content_.begin(), content_.end(),
                                       [&](const Object &object) { return object.get() == &game; });
    const auto row = static_cast<std::size_t>(position - content_.begin());
    content_.erase(position);
    eraseRow(row);
    // Later content indexes moved down by one.
    arrangementIndexed_ = false;
    keptArrangements_.clear();
    if (std::erase_if(selected_, [&](const Object &object) { return object.get() == &game; }))
        selectionDidChange();
    return true;
}

void VDArrayController::insertRows(std::size_t index, std::size_t count)
{
    sortKeys_.insert(index, count);
    contentRowsInserted(index, count);
}

void VDArrayController::eraseRow(std::size_t index)
{
    sortKeys_.erase(index);
    contentRowErased(index);
}

void VDArrayController::arrangedObjectsDidChange()
{
    // A copy: an observer may add or remove observers.
    auto observers = observers_;
    for (const auto &[token, observer] : observers)
        (*observer)();
    // Records may have come or changed: the sorts read ahead are looked over again.
    readAheadSort_ = readAheadRow_ = 0;
    filterReadAhead_ = false;
    wholeOrderLooked_ = false;
    scheduleReadAhead();
}

void VDArrayController::readSortsAhead(std::vector<std::vector<VDSortDescriptor>> sorts)
{
    sortsReadAhead_ = std::move(sorts);
    readAheadSort_ = readAheadRow_ = 0;
    filterReadAhead_ = false;
    wholeOrderLooked_ = false;
    scheduleReadAhead();
}

void VDArrayController::afterReadingAhead(std::function<void()> fn)
{
    if (sortsAllReadAhead()) {
        fn();
        return;
    }
    afterReadingAhead_.push_back(std::move(fn));
}

std::vector<VDArrayController::Object> VDArrayController::firstArrangedUnder(
    const std::vector<VDSortDescriptor> &descriptors, std::size_t count) const
{
    if (!arrangementIndexed_ || arrangedIndexes_.size() != arranged_.size() || sortKeys_.size() != content_.size())
        return {};
    const auto rows = sortKeys_.firstRows(descriptors, arrangedIndexes_, count);
    std::vector<Object> first;
    if (rows)
        for (const std::size_t row : *rows)
            first.push_back(content_[row]);
    return first;
}

void VDArrayController::scheduleReadAhead()
{
    // The other thread starts at once: the main thread's idle turns may be a while coming (a
    // table making its rows), and the other processor idle meanwhile.
    if (readAheadSort_ == 0 && readAheadRow_ == 0)
        startReadingAway();
    if (readAheadQueued_ || (readAheadSort_ >= sortsReadAhead_.size() && filterReadAhead_))
        return;
    readAheadQueued_ = true;
    // Behind whatever else waits, and never while the user scrolls or clicks.
    Platform::UserMotion::afterYield([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired())
            return;
        readAheadQueued_ = false;
        readAheadSlice();
    });
}

void VDArrayController::readAheadSlice()
{
    // A few milliseconds of the main thread a turn, a chunk of rows at a time: a large
    // library's columns are read within a second after it shows, before a header is likely
    // clicked, however few idle turns other work leaves.
    constexpr std::size_t chunk = 512;
    constexpr auto turn = std::chrono::milliseconds(4);
    const auto start = std::chrono::steady_clock::now();
    while (!filterReadAhead_ && std::chrono::steady_clock::now() - start < turn) {
        if (readAheadSort_ >= sortsReadAhead_.size() && !std::exchange(wholeOrderLooked_, true)) {
            keepWholeOrder();
        } else if (readAheadSort_ >= sortsReadAhead_.size()) {
            filterReadAhead_ = readFilterAhead(readAheadRow_, chunk);
        } else if ((awayReading_ && awayReading_->covers(sortsReadAhead_[readAheadSort_])) ||
                   sortKeys_.readAhead(sortsReadAhead_[readAheadSort_], content_, readAheadRow_, chunk)) {
            ++readAheadSort_;
            readAheadRow_ = 0;
        }
    }
    afterSortsReadAheadDone();
    scheduleReadAhead();
}

void VDArrayController::afterSortsReadAheadDone()
{
    if (sortsAllReadAhead())
        for (auto &fn : std::exchange(afterReadingAhead_, {}))
            fn();
}

void VDArrayController::startReadingAway()
{
    // Below this a list's columns are read on the main thread within a few turns.
    constexpr std::size_t fewestReadAway = 16384;
    if (awayReading_ || content_.size() < fewestReadAway || Platform::usableProcessors() < 2)
        return;
    auto away = sortKeys_.readAwayFor(sortsReadAhead_, content_);
    if (!away)
        return;
    awayReading_ = away;
    awayReader_ = std::jthread([this, away, alive = std::weak_ptr<bool>(alive_)](std::stop_token stop) {
        // The frames that answer the user come first here too.
        if (!away->read(stop, [&stop] { Platform::UserMotion::pauseWhileYielding(stop); }))
            return;
        Platform::MainQueue::async([this, away, alive] {
            if (!alive.expired())
                readAwayDone(away);
        });
    });
}

void VDArrayController::readAwayDone(const std::shared_ptr<VDSortKeyTable::AwayReading> &away)
{
    if (awayReading_ != away)
        return;
    awayReading_.reset();
    if (!sortKeys_.keepAsideReadAway(*away, content_)) {
        // The records changed meanwhile: those sorts are read here.
        readAheadSort_ = readAheadRow_ = 0;
        filterReadAhead_ = false;
        scheduleReadAhead();
        return;
    }
    // Some sorts' values are here: whoever waits looks at what is read now.
    for (auto &fn : std::exchange(afterReadingAhead_, {}))
        fn();
}

bool VDArrayController::readFilterAhead(std::size_t &, std::size_t)
{
    return true;
}

void VDArrayController::selectionDidChange()
{
    auto observers = selectionObservers_;
    for (const auto &[token, observer] : observers)
        (*observer)();
}
