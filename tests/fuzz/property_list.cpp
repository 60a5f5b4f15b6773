// Property lists, XML or binary: any bytes are read or refused; whatever is read and can be
// written reads back; a cap of one value fewer than were read refuses the bytes.

#include "Platform/Storage/PropertyList.hpp"
#include "tests/fuzz/FuzzCheck.hpp"
#include "tests/support/HandMadePlist.hpp"

#include <cstddef>
#include <cstdint>

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Data bytes(data, data + size);
    auto value = PropertyList::parse(bytes);
    if (!value)
        return 0;
    auto capped = PropertyList::parse(bytes, OrvelleTest::valuesIn(*value) - 1);
    FUZZ_CHECK(!capped && capped.error().code == PropertyList::TooManyValues);
    for (auto format : {PropertyList::Format::Xml, PropertyList::Format::Binary}) {
        auto written = PropertyList::serialize(*value, format);
        if (written)
            FUZZ_CHECK(PropertyList::parse(*written));
    }
    return 0;
}
