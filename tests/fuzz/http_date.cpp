// HTTP dates from response headers: any text is read or refused; a date that is read is
// written and read again as the same moment.

#include "Platform/Core/DateFormatter.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const auto formatter = Platform::DateFormatter::httpDate();
    auto date = formatter.dateFromString(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!date)
        return 0;
    auto again = formatter.dateFromString(formatter.stringFromDate(*date));
    FUZZ_CHECK(again && std::floor(again->secondsSince1970) == std::floor(date->secondsSince1970));
    return 0;
}
