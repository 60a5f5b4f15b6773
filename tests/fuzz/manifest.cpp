// The chunk manifest of a download: the input is the property list after the header, which
// is given a matching digest so that the reader goes past it.

#include "Client/Downloads/VDMD5Data.hpp"
#include "Client/Foundation/Encryption.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Platform::Data body(data, data + size);
    Platform::Data manifest{'.', 'm', 'd', '5', 0, 0, 0, 1};
    const Platform::Data digest = Encryption::MD5Digest(body);
    manifest.insert(manifest.end(), digest.begin(), digest.end());
    manifest.insert(manifest.end(), body.begin(), body.end());
    (void)Downloads::VDMD5Data::fromData(manifest);
    return 0;
}
