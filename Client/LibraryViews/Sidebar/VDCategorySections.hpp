#pragma once
// The category tree before it becomes categories: six sections of category dictionaries, read
// from a property list and changed by the server's override records.

#include "Client/LibraryViews/Sidebar/VDCategory.hpp"
#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <filesystem>
#include <optional>
#include <vector>

using VDCategorySection = std::vector<VDCategoryDictionary>;
using VDCategorySections = std::vector<VDCategorySection>;

inline constexpr std::size_t VDCategorySectionCount = 6;
inline constexpr std::size_t VDCategorySectionMyGames = 1;
inline constexpr std::size_t VDCategorySectionNews = 2;
// Rows of the My Games list: header, four built-in rows, the divider, then custom categories.
inline constexpr std::size_t VDCategoryFirstCustomRow = 6;

// The string (and integer, as decimal text) entries of a dictionary value; none when it is no dictionary.
std::optional<VDCategoryDictionary> VDCategoryDictionaryFromValue(const Platform::Value &value);
Platform::Value VDCategoryDictionaryToValue(const VDCategoryDictionary &dictionary);

// An XML property list array of the dictionaries, written atomically (its folder made).
Platform::Result<void> VDWriteCategoryDictionaries(const std::filesystem::path &file,
                                                   const std::vector<VDCategoryDictionary> &dictionaries);

// Exactly six arrays of dictionaries, else none.
std::optional<VDCategorySections> VDCategorySectionsFromValue(const Platform::Value &value);

// Applies the records in order. A record naming no section, with a position that is not a
// number, or with a position outside the section, is skipped.
void VDApplyCategoryOverrides(VDCategorySections &sections, const std::vector<VDCategoryDictionary> &records);
