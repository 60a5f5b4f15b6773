#pragma once
// Which properties of a game record the inspector shows, and how each one becomes text and
// back: through a named transformer, as plain text or as a number. Row state computed from
// the status and the progress fields are not the record's own and are left out.

#include "Client/LibraryViews/Inspector/VDInspectorTransformers.hpp"

#include <optional>
#include <string>
#include <vector>

struct VDGameInspectorField {
    std::string key;
    // Empty: the value's own text (strings, numbers, dates).
    std::string transformer;
};

class VDGameInspectorFields {
  public:
    explicit VDGameInspectorFields(const VDInspectorTransformers &transformers);

    // In the record's declaration order.
    static const std::vector<VDGameInspectorField> &all();

    std::string text(const VDGameInspectorField &field, const Platform::Value &value) const;
    // Whether an edit of the field can be stored at all.
    bool isEditable(const VDGameInspectorField &field) const;
    // The value to store for the text; nullopt when the text is refused.
    std::optional<Platform::Value> value(const VDGameInspectorField &field, const std::string &text) const;

  private:
    const VDInspectorTransformers &transformers_;
};
