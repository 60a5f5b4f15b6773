#pragma once
// A Gio::ListModel over a list of shared C++ objects, for list and grid views to bind to.
// Each object is wrapped in a SharedObjectItem, made only when a view asks for its place: a
// view binds a few hundred rows of a list of tens of thousands, so a new list costs a copy of
// its pointers, not an item per object. Replacing the list announces only the part that
// changed between the common head and tail, in one splice. The items already made for that
// part are kept and given the objects now at their places: a view finds its row widgets
// again by item and binds them anew instead of making new rows, so a sort costs a rebind of
// the rows shown, not new rows. An item's object therefore changes only inside a splice that
// covers its place; when the length stays, the splice covers only the places whose item is
// held outside the model (the rows a view has bound), as no one else can see the old object;
// for views that bind their rows again themselves (a rebinder), outside any splice.
// Main thread only.

#include <giomm/listmodel.h>
#include <glibmm/object.h>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class SharedObjectList;

class SharedObjectItem : public Glib::Object {
public:
    static Glib::RefPtr<SharedObjectItem> create(std::shared_ptr<void> object);
    const std::shared_ptr<void> &object() const { return object_; }
    template <typename T> std::shared_ptr<T> get() const { return std::static_pointer_cast<T>(object_); }

protected:
    explicit SharedObjectItem(std::shared_ptr<void> object);

private:
    friend class SharedObjectListModel;
    std::shared_ptr<void> object_;
};

class SharedObjectListModel {
public:
    SharedObjectListModel();
    ~SharedObjectListModel();
    SharedObjectListModel(const SharedObjectListModel &) = delete;
    SharedObjectListModel &operator=(const SharedObjectListModel &) = delete;

    // What views bind to.
    Glib::RefPtr<Gio::ListModel> model() const { return model_; }
    // The list becomes `objects`, which the model reads its places from until the next call:
    // it must stay, unchanged, until then (or this owner's end, when the model keeps a copy
    // for views that still hold it). Only the items made so far take references: a list of
    // tens of thousands sorted anew touches none of its objects' counts, which live in each
    // object's own memory.
    template <typename T> void setObjects(const std::vector<std::shared_ptr<T>> &objects)
    {
        std::vector<const void *> pointers = std::move(sparePointers_);
        pointers.clear();
        pointers.reserve(objects.size());
        for (const auto &object : objects)
            pointers.push_back(object.get());
        replaceObjects(std::move(pointers),
                       [&objects](std::size_t index) -> std::shared_ptr<void> { return objects[index]; });
    }
    // The places of the list itself; any past them are retiring.
    std::size_t size() const;

    // For views that bind their rows again themselves: the items of the places whose object
    // changed take their new objects without a splice, and the rebinder is told the first and
    // the count of those places; it answers whether the views showed the change (false: the
    // splice is announced as without it). When the length changes (a filter), those are the
    // places both lists have, and the places past them are announced first, as a removal or
    // an addition alone. A view's rows then stay where they are and the toolkit binds none of
    // them anew.
    using Rebinder = std::function<bool(std::size_t first, std::size_t count)>;
    void setRebinder(Rebinder rebinder) { rebinder_ = std::move(rebinder); }

    // GTK 4.8's list views take apart every row they keep (up to two hundred) of the places a
    // change takes away, inside the change: a tenth of a second before the frame for a list
    // emptied. When a list shrinks while views hold at least `rowsWorthRetiring` items of the
    // places gone (and at most `mostPlacesMovedUp` places follow them), a retirer answering
    // true (asked with the new length) has those items stay the model's last places, past the
    // list's, in their order, as rows the view hides: the toolkit finds its rows again by item
    // and takes none apart. The view then lets them go a few at a time (retire). The next
    // change of the list lets go of the rest at once, before it is announced.
    static constexpr std::size_t rowsWorthRetiring = 64;
    static constexpr std::size_t mostPlacesMovedUp = 256;
    using Retirer = std::function<bool(std::size_t remaining)>;
    void setRetirer(Retirer wanted) { retirer_ = std::move(wanted); }
    bool retiring() const;
    // Lets go of up to `count` of the rows retiring, the last first; false once none is left.
    bool retire(std::size_t count);

    // The objects and the items made so far (null where no view asked), place by place;
    // kept by the model object, which may outlive this owner while a view holds it.
    struct Places {
        std::vector<const void *> pointers;
        // The object at a place, read from the owner's list (or, past the owner, a copy).
        std::function<std::shared_ptr<void>(std::size_t)> objectAt;
        std::vector<Glib::RefPtr<SharedObjectItem>> items;
        // Views' rows retiring: their items, answered as the places past the list's.
        std::vector<Glib::RefPtr<SharedObjectItem>> retiring;
    };

private:
    // pointers: the new list's objects; objectAt: the new list's object at a place.
    void replaceObjects(std::vector<const void *> pointers, std::function<std::shared_ptr<void>(std::size_t)> objectAt);
    // Whether the items of the `count` places from `from`, gone from a list now `remaining`
    // long, retire: the held ones are kept, the others let go of.
    bool keepHeldItemsRetiring(std::size_t from, std::size_t count, std::size_t remaining);
    void endRetiring();
    void announce(std::size_t position, std::size_t removed, std::size_t added);

    Glib::RefPtr<SharedObjectList> list_;
    Places *places_ = nullptr; // owned by list_
    // The list before the last, kept for its memory: the next list is built in it.
    std::vector<const void *> sparePointers_;
    Rebinder rebinder_;
    Retirer retirer_;
    Glib::RefPtr<Gio::ListModel> model_;
};

} // namespace Platform
