/*
 * Moves override records between memory and disk: reading parses the property list and hands the
 * value to a strict shape check, while writing goes through the shared dictionary writer.
 */
#include "Client/LibraryViews/Sidebar/VDCategoryOverridesFile.hpp"

#include "Client/LibraryViews/Sidebar/VDCategorySections.hpp"
#include "Platform/Storage/PropertyList.hpp"

namespace VDCategoryOverridesFile {

std::optional<VDCategoryOverrides> fromValue(const Platform::Value &value)
{
    const auto *array = value.array();
    if (!array)
        return std::nullopt;
    VDCategoryOverrides records;
    for (const auto &entry : *array) {
        const auto *dictionary = entry.dictionary();
        if (!dictionary)
            return std::nullopt;
        VDCategoryDictionary record;
        for (const auto &[key, field] : *dictionary) {
            // One field that is not a string rejects the whole list, where
            // VDCategoryDictionaryFromValue would just drop it. The caller then keeps the
            // overrides it has instead of taking half a list.
            if (!field.isString())
                return std::nullopt;
            record.emplace(key, *field.string());
        }
        records.push_back(std::move(record));
    }
    return records;
}

std::optional<VDCategoryOverrides> read(const std::filesystem::path &file)
{
    const auto value = Platform::PropertyList::readFile(file);
    if (!value)
        return std::nullopt;
    return fromValue(*value);
}

Platform::Result<void> write(const std::filesystem::path &file, const VDCategoryOverrides &records)
{
    return VDWriteCategoryDictionaries(file, records);
}

} // namespace VDCategoryOverridesFile
