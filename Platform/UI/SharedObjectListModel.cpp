#include "Platform/UI/SharedObjectListModel.hpp"

#include "Platform/UI/GtkmmWrappers.hpp"

#include <algorithm>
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

// The GListModel the views see: a plain GObject that answers from its Places.
struct SharedObjectList {
    GObject parent;
    SharedObjectListModel::Places *places;
};

struct SharedObjectListClass {
    GObjectClass parent;
};

GType sharedObjectItemType()
{
    static const GType type = G_OBJECT_TYPE(SharedObjectItem::create(nullptr)->gobj());
    return type;
}

GType listItemType(GListModel *)
{
    return sharedObjectItemType();
}

guint listCount(GListModel *model)
{
    return static_cast<guint>(reinterpret_cast<SharedObjectList *>(model)->places->objects.size());
}

gpointer listItem(GListModel *model, guint position)
{
    auto &places = *reinterpret_cast<SharedObjectList *>(model)->places;
    if (position >= places.objects.size())
        return nullptr;
    auto &item = places.items[position];
    if (!item)
        item = SharedObjectItem::create(places.objects[position]);
    return g_object_ref(item->gobj());
}

void listModelInit(gpointer interface, gpointer)
{
    auto *methods = static_cast<GListModelInterface *>(interface);
    methods->get_item_type = listItemType;
    methods->get_n_items = listCount;
    methods->get_item = listItem;
}

GObjectClass *listParentClass = nullptr;

void listFinalize(GObject *object)
{
    delete reinterpret_cast<SharedObjectList *>(object)->places;
    listParentClass->finalize(object);
}

void listClassInit(gpointer klass, gpointer)
{
    listParentClass = static_cast<GObjectClass *>(g_type_class_peek_parent(klass));
    static_cast<GObjectClass *>(klass)->finalize = listFinalize;
}

void listInit(GTypeInstance *instance, gpointer)
{
    reinterpret_cast<SharedObjectList *>(instance)->places = new SharedObjectListModel::Places;
}

GType sharedObjectListType()
{
    static const GType type = [] {
        const GType made = g_type_register_static_simple(G_TYPE_OBJECT, "PlatformSharedObjectList",
                                                         sizeof(SharedObjectListClass), listClassInit,
                                                         sizeof(SharedObjectList), listInit, GTypeFlags(0));
        const GInterfaceInfo listModel{listModelInit, nullptr, nullptr};
        g_type_add_interface_static(made, G_TYPE_LIST_MODEL, &listModel);
        return made;
    }();
    return type;
}

} // namespace

SharedObjectListModel::SharedObjectListModel()
{
    ensureGtkmmWrappers();
    sharedObjectItemType();
    list_ = G_OBJECT(g_object_new(sharedObjectListType(), nullptr));
    places_ = reinterpret_cast<SharedObjectList *>(list_)->places;
    model_ = Glib::wrap(G_LIST_MODEL(list_), true);
}

SharedObjectListModel::~SharedObjectListModel()
{
    model_.reset();
    g_object_unref(list_);
}

std::size_t SharedObjectListModel::size() const
{
    return places_->objects.size();
}

void SharedObjectListModel::setObjects(std::vector<std::shared_ptr<void>> objects)
{
    auto &old = places_->objects;
    auto &items = places_->items;
    const std::size_t oldCount = old.size();
    const std::size_t newCount = objects.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && old[head] == objects[head])
        ++head;
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head && old[oldCount - 1 - tail] == objects[newCount - 1 - tail])
        ++tail;
    const std::size_t removed = oldCount - head - tail;
    const std::size_t added = newCount - head - tail;
    if (removed == 0 && added == 0)
        return;
    // Items made for the changed part take the objects now at their places; places past the
    // shorter part lose theirs, new places have none until asked for.
    const std::size_t kept = std::min(removed, added);
    for (std::size_t i = 0; i < kept; ++i)
        if (auto &item = items[head + i])
            item->object_ = objects[head + i];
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
    old = std::move(objects);
    g_list_model_items_changed(G_LIST_MODEL(list_), static_cast<guint>(head), static_cast<guint>(removed),
                               static_cast<guint>(added));
}

} // namespace Platform
