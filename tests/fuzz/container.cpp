// The container of the private files: any bytes open or are refused; what is sealed opens to
// the same bytes.

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Platform::Data bytes(data, data + size);
    const std::string passphrase =
        ContainerPassphrases::passphraseForKey(ContainerPassphrases::gameArchiveKey);
    (void)Encryption::decryptDataWithKey(bytes, passphrase);
    (void)Encryption::isEncrypted(bytes);
    (void)Encryption::encryptionVersion(bytes);
    auto sealed = Encryption::encryptDataWithKey(bytes, passphrase);
    FUZZ_CHECK(sealed);
    auto opened = Encryption::decryptDataWithKey(*sealed, passphrase);
    FUZZ_CHECK(opened && *opened == bytes);
    return 0;
}
