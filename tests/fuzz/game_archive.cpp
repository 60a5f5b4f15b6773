// Game records from their keyed archive: every record that is read can be written, and what is
// written reads back.

#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "tests/fuzz/FuzzCheck.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Old archives ask for their file's deletion: keep that inside a folder of the run's own.
    std::string folder = (std::filesystem::temp_directory_path() / "orvelle-fuzz-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        std::abort();
    VDGameServices services;
    services.productsDirectory = [folder] { return std::filesystem::path(folder); };
    VDGameServices::install(std::move(services));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto game = VDGame::decode(Platform::Data(data, data + size));
    if (!game)
        return 0;
    auto written = (*game)->encode();
    FUZZ_CHECK(written);
    FUZZ_CHECK(VDGame::decode(*written));
    return 0;
}
