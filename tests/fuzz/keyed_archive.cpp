// Keyed archives: any bytes are opened or refused, and any key decodes or fails cleanly.

#include "Platform/Storage/KeyedArchive.hpp"

#include <cstddef>
#include <cstdint>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto archive = KeyedUnarchiver::open(Data(data, data + size), "VDGame");
    if (!archive)
        return 0;
    for (const char *key :
         {"GUID", "title", "categoryTags", "multipleBinaryArray", "lastPlayed", "ObjectVersion"}) {
        (void)archive->containsKey(key);
        (void)archive->decode(key, {Value::Type::String, Value::Type::Integer, Value::Type::Date,
                                    Value::Type::Array, Value::Type::Dictionary});
    }
    return 0;
}
