// Base64 texts: any text decodes or is refused, and one that decodes is the encoding of what
// it decodes to; text that is encoded decodes to itself.

#include "Client/Foundation/CStrings.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // One spelling per text: whatever decodes encodes back to the very same letters.
    if (auto decoded = CStrings::stringWithBase64String(text))
        FUZZ_CHECK(CStrings::base64StringWithString(*decoded) == text);
    if (auto encoded = CStrings::base64StringWithString(text)) {
        auto decoded = CStrings::stringWithBase64String(*encoded);
        // Only UTF-8 text decodes; any other bytes are refused on the way back.
        FUZZ_CHECK(!decoded || *decoded == text);
    }
    return 0;
}
