#include "Platform/UI/SharedObjectListModel.hpp"

#include "Platform/UI/GtkmmWrappers.hpp"

#include <algorithm>
#include <iterator>
#include <gio/gio.h>

namespace Platform {

SharedObjectItem::SharedObjectItem(std::shared_ptr<void> object)
    : Glib::ObjectBase(typeid(SharedObjectItem)), object_(std::move(object))
{
}

Glib::RefPtr<SharedObjectItem> SharedObjectItem::create(std::shared_ptr<void> object)
{
    ensureGtkmmWrappers();
    return Glib::make_refptr_for_instance(new SharedObjectItem(std::move(object)));
}

namespace {

GType sharedObjectItemType()
{
    static const GType type = G_OBJECT_TYPE(SharedObjectItem::create(nullptr)->gobj());
    return type;
}

// Whether an item is referred to from outside the model (a view's row).
bool heldOutsideModel(const Glib::RefPtr<SharedObjectItem> &item)
{
    return item && g_atomic_int_get(&G_OBJECT(item->gobj())->ref_count) > 1;
}

// The first and the count of the places from first to last, within [from, from + count),
// whose item is referred to from outside the model; count 0 when there is none.
std::pair<std::size_t, std::size_t> placesHeldOutsideModel(const std::vector<Glib::RefPtr<SharedObjectItem>> &items,
                                               std::size_t from, std::size_t count)
{
    const auto begin = items.begin() + static_cast<std::ptrdiff_t>(from);
    const auto end = begin + static_cast<std::ptrdiff_t>(count);
    const auto first = std::find_if(begin, end, heldOutsideModel);
    if (first == end)
        return {from, 0};
    const auto last =
        std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(first), heldOutsideModel).base();
    return {static_cast<std::size_t>(first - items.begin()), static_cast<std::size_t>(last - first)};
}

} // namespace

// The GListModel the views see: answers from its Places. A type of gtkmm's making, so that
// its list interface is added by glibmm: added from our own code, GLib's type lock is taken
// inside GLib and given back by a tail call charged to the caller, which ThreadSanitizer
// reports as an unlock of a mutex never locked.
class SharedObjectList : public Gio::ListModel, public Glib::Object {
public:
    SharedObjectList() : Glib::ObjectBase(typeid(SharedObjectList)) {}
    SharedObjectListModel::Places places;

protected:
    GType get_item_type_vfunc() override { return sharedObjectItemType(); }
    guint get_n_items_vfunc() override { return static_cast<guint>(places.pointers.size() + places.retiring.size()); }
    gpointer get_item_vfunc(guint position) override
    {
        if (position >= places.pointers.size()) {
            const std::size_t retiring = position - places.pointers.size();
            return retiring < places.retiring.size() ? g_object_ref(places.retiring[retiring]->gobj()) : nullptr;
        }
        auto &item = places.items[position];
        if (!item)
            item = SharedObjectItem::create(places.objectAt(position));
        return g_object_ref(item->gobj());
    }
};

SharedObjectListModel::SharedObjectListModel()
{
    ensureGtkmmWrappers();
    sharedObjectItemType();
    list_ = Glib::make_refptr_for_instance(new SharedObjectList);
    places_ = &list_->places;
    model_ = list_;
}

SharedObjectListModel::~SharedObjectListModel()
{
    // A view may hold the model longer than its owner's list lives: it reads a copy then.
    model_.reset();
    // Held by a view (a reference to the object) or by code of ours (a copy of the pointer).
    const bool held = G_OBJECT(list_->Glib::Object::gobj())->ref_count > 1 || list_.use_count() > 1;
    if (held && places_->objectAt) {
        auto copy = std::make_shared<std::vector<std::shared_ptr<void>>>();
        copy->reserve(places_->pointers.size());
        for (std::size_t i = 0; i < places_->pointers.size(); ++i)
            copy->push_back(places_->objectAt(i));
        places_->objectAt = [copy](std::size_t index) { return (*copy)[index]; };
    } else {
        places_->objectAt = [](std::size_t) { return std::shared_ptr<void>(); };
    }
    list_.reset();
}

std::size_t SharedObjectListModel::size() const
{
    return places_->pointers.size();
}

bool SharedObjectListModel::retiring() const
{
    return !places_->retiring.empty();
}

bool SharedObjectListModel::retire(std::size_t count)
{
    auto &retiring = places_->retiring;
    count = std::min(count, retiring.size());
    const auto first = retiring.end() - static_cast<std::ptrdiff_t>(count);
    std::vector<Glib::RefPtr<SharedObjectItem>> gone(std::make_move_iterator(first),
                                                     std::make_move_iterator(retiring.end()));
    retiring.erase(first, retiring.end());
    if (count > 0)
        announce(places_->pointers.size() + retiring.size(), count, 0);
    // A view may still hold an item a while: it no longer keeps its object alive.
    for (auto &item : gone)
        item->object_.reset();
    return !retiring.empty();
}

bool SharedObjectListModel::keepHeldItemsRetiring(std::size_t from, std::size_t count, std::size_t remaining)
{
    auto &items = places_->items;
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(from);
    const auto last = first + static_cast<std::ptrdiff_t>(count);
    if (!retirer_ || std::size_t(std::count_if(first, last, heldOutsideModel)) < rowsWorthRetiring ||
        !retirer_(remaining))
        return false;
    for (auto item = first; item != last; ++item) {
        if (heldOutsideModel(*item))
            places_->retiring.push_back(std::move(*item));
        else if (*item)
            (*item)->object_.reset();
    }
    items.erase(first, last);
    return true;
}

void SharedObjectListModel::endRetiring()
{
    std::vector<Glib::RefPtr<SharedObjectItem>> gone;
    gone.swap(places_->retiring);
    announce(places_->pointers.size(), gone.size(), 0);
    for (auto &item : gone)
        item->object_.reset();
}

void SharedObjectListModel::announce(std::size_t position, std::size_t removed, std::size_t added)
{
    g_list_model_items_changed(list_->Gio::ListModel::gobj(), static_cast<guint>(position),
                               static_cast<guint>(removed), static_cast<guint>(added));
}

void SharedObjectListModel::replaceObjects(std::vector<const void *> pointers,
                                           std::function<std::shared_ptr<void>(std::size_t)> objectAt)
{
    auto &old = places_->pointers;
    auto &items = places_->items;
    const std::size_t oldCount = old.size();
    const std::size_t newCount = pointers.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && old[head] == pointers[head])
        ++head;
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head && old[oldCount - 1 - tail] == pointers[newCount - 1 - tail])
        ++tail;
    const std::size_t removed = oldCount - head - tail;
    const std::size_t added = newCount - head - tail;
    // Rows still retiring go at once when the list changes, before the change is announced.
    if ((removed > 0 || added > 0) && !places_->retiring.empty())
        endRetiring();
    // The new list is read from here on, the same places or not.
    old.swap(pointers);
    sparePointers_ = std::move(pointers);
    // Written now rather than at the next list (a header click): memory is handed over page
    // by page as it is first written, which for a long list costs that click milliseconds.
    if (sparePointers_.capacity() < old.size()) {
        sparePointers_.assign(old.size(), nullptr);
        sparePointers_.clear();
    }
    places_->objectAt = std::move(objectAt);
    if (removed == 0 && added == 0)
        return;
    // Items made for the changed part take the objects now at their places; places past the
    // shorter part lose theirs, new places have none until asked for.
    const std::size_t kept = std::min(removed, added);
    for (std::size_t i = 0; i < kept; ++i)
        if (auto &item = items[head + i]; item && item->object_.get() != old[head + i])
            item->object_ = places_->objectAt(head + i);
    // Shrunk, the list may leave the rows views hold of the places gone retiring after it (when
    // kept places stand for other objects, a rebinder shows them). The places after the gone
    // ones move up before the retiring rows, their items kept, in the same splice: GTK 4.8
    // asks for each item a splice adds, so only a few of them.
    if (removed > added && tail <= mostPlacesMovedUp && (kept == 0 || rebinder_) &&
        keepHeldItemsRetiring(head + kept, removed - kept, newCount)) {
        announce(head + kept, removed - kept + tail, tail + places_->retiring.size());
        if (kept > 0 && !rebinder_(head, kept))
            announce(head, kept, kept);
        return;
    }
    const auto first = items.begin() + static_cast<std::ptrdiff_t>(head + kept);
    if (removed > added) {
        const auto last = first + static_cast<std::ptrdiff_t>(removed - added);
        // A view may still hold an item a while: it no longer keeps its object alive.
        for (auto item = first; item != last; ++item)
            if (*item)
                (*item)->object_.reset();
        items.erase(first, last);
    } else if (added > removed) {
        items.insert(first, added - removed, Glib::RefPtr<SharedObjectItem>());
    }
    std::size_t position = head, announcedRemoved = removed, announcedAdded = added;
    if (removed == added && rebinder_ && rebinder_(head, removed))
        return;
    if (removed != added && kept > 0 && rebinder_) {
        // Only the places past the kept ones come or go, which GTK 4.8 takes without asking
        // for any other item (a splice that both removes and adds has it ask for every item
        // added); the views then bind their rows of the kept places again.
        announce(head + kept, removed - kept, added - kept);
        if (rebinder_(head, kept))
            return;
        announcedRemoved = announcedAdded = kept;
    } else if (removed == added) {
        // The same places, each item kept: only the places whose item someone besides this
        // model holds can show the old object, so only they are announced. A view would
        // otherwise look up an item for every place announced, whichever rows it shows.
        const auto [heldFirst, heldCount] = placesHeldOutsideModel(items, head, removed);
        if (heldCount > 0) {
            position = heldFirst;
            announcedRemoved = announcedAdded = heldCount;
        }
    }
    announce(position, announcedRemoved, announcedAdded);
}

} // namespace Platform
