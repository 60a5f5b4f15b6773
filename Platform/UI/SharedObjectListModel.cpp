#include "Platform/UI/SharedObjectListModel.hpp"

#include "Platform/UI/GtkmmWrappers.hpp"

#include <gtkmm/init.h>
#include <mutex>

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

SharedObjectListModel::SharedObjectListModel()
{
    ensureGtkmmWrappers();
    store_ = Gio::ListStore<SharedObjectItem>::create();
}

void SharedObjectListModel::setObjects(const std::vector<std::shared_ptr<void>> &objects)
{
    const std::size_t oldCount = objects_.size();
    const std::size_t newCount = objects.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && objects_[head] == objects[head])
        ++head;
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           objects_[oldCount - 1 - tail] == objects[newCount - 1 - tail])
        ++tail;
    const std::size_t removed = oldCount - head - tail;
    const std::size_t added = newCount - head - tail;
    if (removed == 0 && added == 0)
        return;
    if (removed == added) {
        // A new order of as many objects (a sort): the store keeps the very items at their
        // places, so only the announcement is made; taking them out and putting them back
        // would cost the store and every view a removal and an insertion per item.
        for (std::size_t i = 0; i < added; ++i)
            items_[head + i]->object_ = objects[head + i];
        objects_ = objects;
        g_list_model_items_changed(G_LIST_MODEL(store_->gobj()), static_cast<guint>(head), static_cast<guint>(removed),
                                   static_cast<guint>(added));
        return;
    }
    // The items of the changed part take the objects now at their places; only a longer
    // part needs new ones.
    std::vector<Glib::RefPtr<SharedObjectItem>> middle;
    middle.reserve(added);
    for (std::size_t i = 0; i < added; ++i) {
        const std::shared_ptr<void> &object = objects[head + i];
        if (i < removed) {
            middle.push_back(items_[head + i]);
            middle.back()->object_ = object;
        } else if (!spare_.empty()) {
            middle.push_back(std::move(spare_.back()));
            spare_.pop_back();
            middle.back()->object_ = object;
        } else {
            middle.push_back(SharedObjectItem::create(object));
        }
    }
    objects_ = objects;
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(head);
    // Items no longer needed wait for a longer list (a filter taken off again) instead of
    // being finalized by the thousand now.
    for (std::size_t i = added; i < removed; ++i) {
        items_[head + i]->object_.reset();
        spare_.push_back(items_[head + i]);
    }
    items_.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head), middle.begin(), middle.end());
    store_->splice(static_cast<guint>(head), static_cast<guint>(removed), middle);
}

} // namespace Platform
