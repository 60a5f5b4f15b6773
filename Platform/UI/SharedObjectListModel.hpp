#pragma once
// A Gio::ListModel over a list of shared C++ objects, for list and grid views to bind to.
// Each object is wrapped in a SharedObjectItem; replacing the list announces only the part
// that changed between the common head and tail, in one splice. The items of that part are
// kept and given the objects now at their places (new items only for a longer list): a view
// finds its row widgets again by item and binds them anew instead of making new rows, so a
// sort costs a rebind of the rows shown, not new rows. An item's object therefore changes
// only inside a splice that covers its place; a new order of as many objects is announced
// without the store changing. Main thread only.

#include <giomm/liststore.h>
#include <glibmm/object.h>

#include <memory>
#include <vector>

namespace Platform {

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

    // What views bind to.
    Glib::RefPtr<Gio::ListModel> model() const { return store_; }
    void setObjects(const std::vector<std::shared_ptr<void>> &objects);
    std::size_t size() const { return objects_.size(); }

private:
    Glib::RefPtr<Gio::ListStore<SharedObjectItem>> store_;
    std::vector<std::shared_ptr<void>> objects_;
    std::vector<Glib::RefPtr<SharedObjectItem>> items_; // the store's items, place by place
    std::vector<Glib::RefPtr<SharedObjectItem>> spare_; // out of the store, for reuse
};

} // namespace Platform
