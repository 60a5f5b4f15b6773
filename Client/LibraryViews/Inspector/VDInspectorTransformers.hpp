#pragma once
// The game inspector's value transformers: a record's value to editable text and back,
// looked up by name. Text that does not parse is refused (nullopt) rather than stored as
// nothing, so a slip of the keyboard cannot wipe a record's tags or its application's place.

#include "Platform/Core/Value.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class VDFileBookmarks;

struct VDInspectorTransformer {
    std::function<std::string(const Platform::Value &)> forward;
    // Empty when the text cannot be stored back. Its result: the value to store (null for
    // nothing), or nullopt when the text is refused.
    std::function<std::optional<Platform::Value>(const std::string &)> reverse;
};

class VDInspectorTransformers {
  public:
    // Bookmarks resolve and are made through `bookmarks` (nullptr: the game services').
    explicit VDInspectorTransformers(std::shared_ptr<VDFileBookmarks> bookmarks = nullptr);

    // "VDBOOLPropertyTransformer", "VDDictionaryPropertyTransformer", "VDBookmarkTransformer",
    // "VDAllocatedSizeTransformer", "VDCategoryTagsTransformer"; nullptr for another name.
    const VDInspectorTransformer *named(const std::string &name) const;

  private:
    std::map<std::string, VDInspectorTransformer> transformers_;
};
