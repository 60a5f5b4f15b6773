#pragma once
// A Gio::ListModel over a list of shared C++ objects, for list and grid views to bind to.
// Each object is wrapped in a SharedObjectItem; replacing the list announces only the part
// that changed between the common head and tail. Main thread only.

#include <giomm/listmodel.h>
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
    std::shared_ptr<void> object_;
};

class SharedObjectListModel : public Glib::Object, public Gio::ListModel {
public:
    static Glib::RefPtr<SharedObjectListModel> create();

    void setObjects(const std::vector<std::shared_ptr<void>> &objects);
    std::size_t size() const { return items_.size(); }
    Glib::RefPtr<SharedObjectItem> itemAt(std::size_t position) const;

protected:
    SharedObjectListModel();

    GType get_item_type_vfunc() override;
    guint get_n_items_vfunc() override;
    gpointer get_item_vfunc(guint position) override;

private:
    std::vector<Glib::RefPtr<SharedObjectItem>> items_;
};

} // namespace Platform
