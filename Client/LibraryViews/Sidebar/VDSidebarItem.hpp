#pragma once
// One entry of the sidebar's list model: a section (no row) or a row of a section's list.

#include <cstddef>
#include <glibmm/object.h>
#include <optional>

// Where a row is in the list: a section's own row (row none) or one of its rows.
struct VDSidebarRowPlace {
    std::size_t parent = 0;
    std::optional<std::size_t> row;
};

class VDSidebarItem : public Glib::Object {
  public:
    static Glib::RefPtr<VDSidebarItem> create(std::size_t parent, std::optional<std::size_t> row)
    {
        return Glib::make_refptr_for_instance(new VDSidebarItem(parent, row));
    }

    const std::size_t parent;
    const std::optional<std::size_t> row;

  protected:
    VDSidebarItem(std::size_t parentIndex, std::optional<std::size_t> rowIndex)
        : Glib::ObjectBase(typeid(VDSidebarItem)), parent(parentIndex), row(rowIndex)
    {
    }
};
