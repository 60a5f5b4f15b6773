/*
 * Looks a text value up in the genre strings table and passes other values through unchanged;
 * registration hands that function to the shared transformers.
 */
#include "Client/Games/VDGenreTransformer.hpp"

#include "Platform/Core/StringsTable.hpp"
#include "Platform/Core/ValueTransformers.hpp"

#include <mutex>

Platform::Value VDGenreTransformer::transformedValue(const Platform::Value &value)
{
    const std::string *genre = value.string();
    if (!genre)
        return value;
    return Platform::Value(Platform::localizedString(*genre, table));
}

void VDGenreTransformer::registerTransformer()
{
    // Later or concurrent calls do not register it again.
    static std::once_flag once;
    std::call_once(once, [] { Platform::ValueTransformers::setValueTransformer(name, &transformedValue); });
}
