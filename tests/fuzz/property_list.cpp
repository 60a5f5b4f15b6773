// Property lists, XML or binary: any bytes are read or refused; whatever is read and can be
// written reads back.

#include "Platform/Storage/PropertyList.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto value = PropertyList::parse(Data(data, data + size));
    if (!value)
        return 0;
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        auto written = PropertyList::serialize(*value, format);
        if (written)
            FUZZ_CHECK(PropertyList::parse(*written));
    }
    return 0;
}
