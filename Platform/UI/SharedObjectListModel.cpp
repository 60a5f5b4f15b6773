#include "Platform/UI/SharedObjectListModel.hpp"

#include <gtkmm/init.h>

#include <mutex>

namespace Platform {

namespace {

void initWrappers()
{
    static std::once_flag once;
    std::call_once(once, [] { Gtk::init_gtkmm_internals(); });
}

} // namespace

SharedObjectItem::SharedObjectItem(std::shared_ptr<void> object)
    : Glib::ObjectBase(typeid(SharedObjectItem)), object_(std::move(object))
{
}

Glib::RefPtr<SharedObjectItem> SharedObjectItem::create(std::shared_ptr<void> object)
{
    initWrappers();
    return Glib::make_refptr_for_instance(new SharedObjectItem(std::move(object)));
}

SharedObjectListModel::SharedObjectListModel() : Glib::ObjectBase(typeid(SharedObjectListModel)), Gio::ListModel() {}

Glib::RefPtr<SharedObjectListModel> SharedObjectListModel::create()
{
    initWrappers();
    return Glib::make_refptr_for_instance(new SharedObjectListModel());
}

void SharedObjectListModel::setObjects(const std::vector<std::shared_ptr<void>> &objects)
{
    const std::size_t oldCount = items_.size();
    const std::size_t newCount = objects.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && items_[head]->object() == objects[head])
        ++head;
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head &&
           items_[oldCount - 1 - tail]->object() == objects[newCount - 1 - tail])
        ++tail;
    const std::size_t removed = oldCount - head - tail;
    const std::size_t added = newCount - head - tail;
    if (removed == 0 && added == 0)
        return;
    std::vector<Glib::RefPtr<SharedObjectItem>> middle;
    middle.reserve(added);
    for (std::size_t i = head; i < head + added; ++i)
        middle.push_back(SharedObjectItem::create(objects[i]));
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head),
                 items_.begin() + static_cast<std::ptrdiff_t>(head + removed));
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head), middle.begin(), middle.end());
    items_changed(static_cast<guint>(head), static_cast<guint>(removed), static_cast<guint>(added));
}

Glib::RefPtr<SharedObjectItem> SharedObjectListModel::itemAt(std::size_t position) const
{
    return position < items_.size() ? items_[position] : Glib::RefPtr<SharedObjectItem>();
}

GType SharedObjectListModel::get_item_type_vfunc()
{
    return Glib::Object::get_base_type();
}

guint SharedObjectListModel::get_n_items_vfunc()
{
    return static_cast<guint>(items_.size());
}

gpointer SharedObjectListModel::get_item_vfunc(guint position)
{
    if (position >= items_.size())
        return nullptr;
    // The caller owns the reference it is given.
    return items_[position]->gobj_copy();
}

} // namespace Platform
