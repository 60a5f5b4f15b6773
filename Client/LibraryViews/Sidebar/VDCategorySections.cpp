/*
 * Turns property list values into sections of string dictionaries and back, and edits those
 * sections with override records. Reading a tree is all or nothing: a wrong section count, an
 * empty section or a row that is no dictionary yields none. Override records are treated one by
 * one instead, so a bad one is passed over and the rest still apply.
 */
#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"

#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// A plain decimal number, nothing else around it.
std::optional<std::size_t> position(const VDCategoryDictionary &record, const char *key)
{
    const auto found = record.find(key);
    // Nine digits at most keep the number at 999999999 or below, so it fits std::size_t and the
    // conversion below cannot overflow or fail.
    if (found == record.end() || found->second.empty() || found->second.size() > 9 ||
        !std::all_of(found->second.begin(), found->second.end(),
                     [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::size_t value = 0;
    std::from_chars(found->second.data(), found->second.data() + found->second.size(), value);
    return value;
}

std::string valueOf(const VDCategoryDictionary &record, const char *key)
{
    const auto found = record.find(key);
    return found == record.end() ? std::string() : found->second;
}

} // namespace

std::optional<VDCategoryDictionary> VDCategoryDictionaryFromValue(const Platform::Value &value)
{
    const auto *dictionary = value.dictionary();
    if (!dictionary)
        return std::nullopt;
    VDCategoryDictionary strings;
    for (const auto &[key, entry] : *dictionary)
        if (entry.isString() || entry.isInteger())
            strings.emplace(key, entry.stringValue());
    return strings;
}

Platform::Value VDCategoryDictionaryToValue(const VDCategoryDictionary &dictionary)
{
    Platform::Dictionary value;
    for (const auto &[key, text] : dictionary)
        value.emplace(key, Platform::Value(text));
    return Platform::Value(std::move(value));
}

Platform::Result<void> VDWriteCategoryDictionaries(const std::filesystem::path &file,
                                                   const std::vector<VDCategoryDictionary> &dictionaries)
{
    Platform::Array array;
    for (const auto &dictionary : dictionaries)
        array.push_back(VDCategoryDictionaryToValue(dictionary));
    // A failure to make the folder is not reported by itself; the caller sees only the result of
    // writeFile.
    std::error_code ignored;
    std::filesystem::create_directories(file.parent_path(), ignored);
    return Platform::PropertyList::writeFile(file, Platform::Value(std::move(array)));
}

std::optional<VDCategorySections> VDCategorySectionsFromValue(const Platform::Value &value)
{
    const auto *array = value.array();
    // The exact count matters because the tree code indexes sections by fixed numbers, such as
    // VDCategorySectionMyGames.
    if (!array || array->size() != VDCategorySectionCount)
        return std::nullopt;
    VDCategorySections sections;
    for (const auto &sectionValue : *array) {
        const auto *entries = sectionValue.array();
        // The first row supplies the parent category's data, so a section without rows is refused
        // here.
        if (!entries || entries->empty())
            return std::nullopt;
        VDCategorySection section;
        for (const auto &entry : *entries) {
            auto dictionary = VDCategoryDictionaryFromValue(entry);
            if (!dictionary)
                return std::nullopt;
            section.push_back(std::move(*dictionary));
        }
        sections.push_back(std::move(section));
    }
    return sections;
}

// Positions refer to the list as earlier records left it: after an Insert at 2, the row that was
// at 2 is addressed as 3 by the next record.
void VDApplyCategoryOverrides(VDCategorySections &sections, const std::vector<VDCategoryDictionary> &records)
{
    for (const auto &record : records) {
        const auto sectionIndex = position(record, "Category");
        const auto at = position(record, "Subcategory");
        if (!sectionIndex || !at || *sectionIndex >= sections.size())
            continue;
        auto &section = sections[*sectionIndex];
        const auto p = static_cast<std::ptrdiff_t>(*at);
        const auto type = valueOf(record, "Type");
        if (type == "Override" && *at < section.size()) {
            // Replaced, not merged: keys the record lacks are gone from the row.
            section[*at] = record;
        } else if (type == "Insert" && *at <= section.size()) {
            // A position equal to the size is allowed here, unlike for the other two types, and
            // appends the row.
            section.insert(section.begin() + p, record);
            // The row pushed down is dropped when it has the same CatName, so inserting a row that
            // is already at that position replaces it rather than showing it twice. Two rows
            // without a CatName also count as equal, since both read as empty text.
            if (*at + 1 < section.size() &&
                valueOf(section[*at + 1], "CatName") == valueOf(record, "CatName"))
                section.erase(section.begin() + p + 1);
        } else if (type == "Remove" && *at < section.size()) {
            section.erase(section.begin() + p);
        }
    }
}
