#include "Client/Games/VDArrayController.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDStableMergeSort.hpp"

#include <algorithm>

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
    const std::size_t count = content_.size();
    std::vector<char> passes(count);
    for (std::size_t i = 0; i < count; ++i)
        passes[i] = !filterPredicate_ || !*filterPredicate_ || (*filterPredicate_)(*content_[i]);

    std::vector<std::size_t> order;
    const bool sameOrder = sortKeys_.begin(sortDescriptors_);
    if (sortDescriptors_.empty()) {
        for (std::size_t i = 0; i < count; ++i)
            if (passes[i])
                order.push_back(i);
    } else {
        std::vector<char> reread(count);
        for (std::size_t i = 0; i < count; ++i)
            if (passes[i])
                reread[i] = sortKeys_.refresh(i, *content_[i]);
        std::optional<std::vector<std::size_t>> moved;
        if (sameOrder && arrangementIndexed_)
            moved = movedIntoPreviousOrder(passes, reread);
        order = moved ? std::move(*moved) : sortedPassingIndexes(passes);
    }

    std::vector<Object> arranged;
    arranged.reserve(order.size());
    for (std::size_t index : order)
        arranged.push_back(content_[index]);
    arranged_ = std::move(arranged);
    arrangedIndexes_ = std::move(order);
    lastPasses_ = std::move(passes);
    arrangementIndexed_ = true;
    if (!preservesSelection_)
        selected_.clear();
    arrangedObjectsDidChange();
}

std::vector<std::size_t> VDArrayController::sortedPassingIndexes(const std::vector<char> &passes)
{
    std::vector<std::size_t> order;
    order.reserve(passes.size());
    for (std::size_t i = 0; i < passes.size(); ++i)
        if (passes[i])
            order.push_back(i);
    // Ties keep content order: the merge takes from the left run, whose indexes are lower.
    VDStableMergeSort(order, [this](std::size_t a, std::size_t b) { return sortKeys_.compare(a, b); });
    return order;
}

std::optional<std::vector<std::size_t>>
VDArrayController::movedIntoPreviousOrder(const std::vector<char> &passes, const std::vector<char> &reread)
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
        const bool passedBefore = i < lastPasses_.size() && lastPasses_[i];
        if (reread[i] || !passedBefore) {
            moving.push_back(i);
            if (moving.size() > mostMoves)
                return std::nullopt;
        }
    }
    std::vector<std::size_t> order;
    order.reserve(passes.size());
    for (std::size_t index : arrangedIndexes_)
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
        sortKeys_.insert(static_cast<std::size_t>(position - content_.begin()));
        content_.insert(position, object);
        members_.insert(object.get());
    }
    arrangementIndexed_ = false;
    arranged_.insert(arranged_.begin() + static_cast<std::ptrdiff_t>(index), object);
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
    if (!object || !members_.insert(object.get()).second)
        return false;
    content_.push_back(object);
    sortKeys_.append();
    return true;
}

bool VDArrayController::removeFromContent(const VDGame &game)
{
    if (!members_.erase(&game))
        return false;
    const auto position = std::find_if(content_.begin(), content_.end(),
                                       [&](const Object &object) { return object.get() == &game; });
    sortKeys_.erase(static_cast<std::size_t>(position - content_.begin()));
    content_.erase(position);
    // Later content indexes moved down by one.
    arrangementIndexed_ = false;
    if (std::erase_if(selected_, [&](const Object &object) { return object.get() == &game; }))
        selectionDidChange();
    return true;
}

void VDArrayController::arrangedObjectsDidChange()
{
    // A copy: an observer may add or remove observers.
    auto observers = observers_;
    for (const auto &[token, observer] : observers)
        (*observer)();
}

void VDArrayController::selectionDidChange()
{
    auto observers = selectionObservers_;
    for (const auto &[token, observer] : observers)
        (*observer)();
}
