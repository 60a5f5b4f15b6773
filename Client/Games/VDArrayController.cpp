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
    std::vector<Object> passed;
    passed.reserve(content_.size());
    for (const auto &object : content_)
        if (!filterPredicate_ || !*filterPredicate_ || (*filterPredicate_)(*object))
            passed.push_back(object);

    if (!sortDescriptors_.empty() && passed.size() > 1) {
        // Every record's values are read once; the sort then moves indexes only.
        const std::size_t count = passed.size();
        std::vector<std::vector<VDSortValue>> values(sortDescriptors_.size());
        for (std::size_t d = 0; d < sortDescriptors_.size(); ++d) {
            values[d].reserve(count);
            for (const auto &object : passed)
                values[d].push_back(sortDescriptors_[d].read(*object));
        }
        std::vector<std::size_t> order(count);
        for (std::size_t i = 0; i < count; ++i)
            order[i] = i;
        VDStableMergeSort(order, [&](std::size_t a, std::size_t b) {
            for (std::size_t d = 0; d < sortDescriptors_.size(); ++d)
                if (const int result = sortDescriptors_[d].orderOf(values[d][a], values[d][b]); result != 0)
                    return result;
            return 0;
        });
        std::vector<Object> sorted;
        sorted.reserve(count);
        for (std::size_t index : order)
            sorted.push_back(std::move(passed[index]));
        passed = std::move(sorted);
    }
    arranged_ = std::move(passed);
    if (!preservesSelection_)
        selected_.clear();
    arrangedObjectsDidChange();
}

void VDArrayController::insertObjectAtArrangedObjectIndex(const Object &object, std::size_t index)
{
    if (!object)
        return;
    if (index > arranged_.size()) {
        VDLog(VDLogLevelWarning, "Insertion index {} is beyond the {} arranged games", index, arranged_.size());
        return;
    }
    if (clearsFilterPredicateOnInsertion_)
        filterPredicate_.reset();
    // Placed in the content beside the record it now precedes, so content order follows.
    if (!contentContains(*object)) {
        auto position = content_.end();
        if (index < arranged_.size())
            position = std::find(content_.begin(), content_.end(), arranged_[index]);
        content_.insert(position, object);
        members_.insert(object.get());
    }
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
    return true;
}

bool VDArrayController::removeFromContent(const VDGame &game)
{
    if (!members_.erase(&game))
        return false;
    std::erase_if(content_, [&](const Object &object) { return object.get() == &game; });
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
