/*
 * Settles on one GUID for this machine and keeps it in an encrypted property list. The first
 * request loads the stored record, holds its model and serial against what the machine reports
 * now, and replaces it when it is missing, unreadable or made elsewhere; the result then stays in
 * memory. Configuration, settled identity and reason mask sit in one process-wide state without a
 * lock. The defaults must be filled in before the file's path is built, and failures on the way
 * set bits in the mask instead of stopping the caller.
 */
#include "Client/Server/VDUserIdentity.hpp"

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/System/Probes.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <unistd.h>

namespace {

struct State {
    VDUserIdentity::Configuration configuration;
    std::optional<VDUserIdentity> identity;
    // Bits are or-ed in and stay until configure() sets the mask back to zero, so it can hold the
    // problems of a load and of the save that followed.
    std::uint64_t reason = 0;
};

State &state()
{
    static State shared;
    return shared;
}

std::optional<std::string> randomUUID()
{
    auto bytes = Encryption::randomDataWithLength(16);
    if (!bytes || bytes->size() != 16)
        return std::nullopt;
    std::array<std::uint8_t, 16> raw{};
    std::copy(bytes->begin(), bytes->end(), raw.begin());
    // The high half of byte 6 becomes the version, 4, and the top two bits of byte 8 the variant,
    // binary 10; the other 122 bits stay random. 0xAB in byte 6 becomes 0x4B, 0xFF in byte 8
    // becomes 0xBF.
    raw[6] = static_cast<std::uint8_t>((raw[6] & 0x0f) | 0x40);
    raw[8] = static_cast<std::uint8_t>((raw[8] & 0x3f) | 0x80);
    std::string text = Platform::Probes::formatUUID(raw);
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

// Fills in the functions that are still empty and leaves the others, so a second run over the same
// configuration changes nothing.
VDUserIdentity::Configuration completed(VDUserIdentity::Configuration configuration)
{
    if (!configuration.folder)
        configuration.folder = &VDIdentityFolders::applicationSupportHiddenDirectory;
    if (!configuration.hardwareModel)
        configuration.hardwareModel = [] { return Platform::Probes().productName(); };
    if (!configuration.platformSerialNumber)
        configuration.platformSerialNumber = [] { return Platform::Probes().productSerial(); };
    if (!configuration.platformUUID)
        configuration.platformUUID = [] { return Platform::Probes().productUUID(); };
    if (!configuration.newUUID)
        configuration.newUUID = &randomUUID;
    return configuration;
}

// Calls the folder function, and an empty std::function throws when called: completed() must have
// run before.
std::filesystem::path identityPath()
{
    return state().configuration.folder() / VDUserIdentityFileName;
}

std::string identityPassphrase()
{
    return ContainerPassphrases::passphraseForKey(ContainerPassphrases::identityKey);
}

// Step 1 of settling: the stored identity, or none with the reason bits of why not.
std::optional<VDUserIdentity> loadStored()
{
    using namespace VDUserIdentityReason;
    const auto path = identityPath();
    auto bytes = Platform::AtomicFile::readFile(path);
    // A missing file sets three bits, 0x1, 0x2 and 0x4, together 0x7. A readable file of no bytes
    // sets 0x1 alone.
    if (!bytes || bytes->empty()) {
        state().reason |= NoData;
        std::error_code error;
        if (!std::filesystem::exists(path, error))
            state().reason |= FileMissing;
        // A missing file is not readable either.
        if (::access(path.c_str(), R_OK) != 0 || !bytes)
            state().reason |= FileUnreadable;
        return std::nullopt;
    }
    auto payload = Encryption::decryptDataWithKey(*bytes, identityPassphrase());
    if (!payload) {
        state().reason |= ContainerFailed;
        return std::nullopt;
    }
    auto archive = Platform::PropertyList::parse(*payload);
    std::optional<VDUserIdentity> identity;
    if (archive)
        identity = VDUserIdentity::initWithCoder(*archive);
    // A parse that failed has an error to log; one that worked but gave the wrong shape has none,
    // hence the fixed text.
    if (!identity) {
        VDLog(VDLogLevelError, "Failed to load userIdentity {}",
              archive ? std::string("unexpected archive content") : archive.error().localizedDescription());
        state().reason |= UnarchiveFailed;
    }
    return identity;
}

// A file that does not exist yet is judged by its folder, where it would have to be created.
bool isWritable(const std::filesystem::path &path)
{
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    return ::access(path.parent_path().c_str(), W_OK) == 0;
}

} // namespace

std::string VDUserIdentity::userIdentity()
{
    using namespace VDUserIdentityReason;
    State &shared = state();
    // An identity settled with an empty GUID is returned as well: a run that could draw no UUID
    // does not try again before configure().
    if (shared.identity)
        return shared.identity->GUID;
    shared.configuration = completed(shared.configuration);

    std::optional<VDUserIdentity> identity = loadStored();

    const std::string model = shared.configuration.hardwareModel().value_or("");
    std::string serialNumber = shared.configuration.platformSerialNumber().value_or("");
    const std::string platformUUID = shared.configuration.platformUUID().value_or("");
    if (model.empty())
        shared.reason |= ModelEmpty;
    if (serialNumber.empty())
        shared.reason |= SerialEmpty;
    if (platformUUID.empty())
        shared.reason |= PlatformUUIDEmpty;

    if (identity) {
        // An emptied GUID marks the record for replacement below. Both checks run, so a file
        // carried to another machine can set both bits, 0x40 and 0x80.
        if (identity->model != model) {
            identity->GUID.clear();
            shared.reason |= ModelChanged;
        }
        // A stored serial in UUID form was made from the platform UUID: compare with that only.
        if (identity->serial.size() == 36 && identity->serial.find('-') != std::string::npos)
            serialNumber.clear();
        // The stored serial holds when it equals the present non-empty serial or the platform
        // UUID. Stored "S1" with "S1" reported stays; stored "S1" with no serial reported and
        // another platform UUID counts as changed.
        if ((serialNumber.empty() || serialNumber != identity->serial) && identity->serial != platformUUID) {
            identity->GUID.clear();
            shared.reason |= SerialChanged;
        }
    }

    // A stored record that lacked its GUID key arrives here with an empty one and is replaced too.
    if (!identity || identity->GUID.empty()) {
        VDUserIdentity fresh;
        fresh.model = model;
        // serialNumber may have been cleared above: a record whose serial had UUID form is then
        // followed by one with the platform UUID, even when the machine reports a serial.
        fresh.serial = serialNumber.empty() ? platformUUID : serialNumber;
        // Without a UUID nothing is written, so a later process can try again. When the save
        // fails, the new GUID still serves this run.
        if (auto uuid = shared.configuration.newUUID()) {
            fresh.GUID = *uuid;
            fresh.saveIdentity();
        }
        identity = std::move(fresh);
    }
    shared.identity = std::move(identity);
    return shared.identity->GUID;
}

std::uint64_t VDUserIdentity::reason()
{
    return state().reason;
}

std::string VDUserIdentity::reasonText()
{
    // There are no leading zeros: the bits of a missing file alone read "0x7".
    return fmt::format("0x{:x}", state().reason);
}

// The file is left alone; the next userIdentity() loads again, from the new folder.
void VDUserIdentity::configure(Configuration configuration)
{
    State &shared = state();
    shared.configuration = completed(std::move(configuration));
    shared.identity.reset();
    shared.reason = 0;
}

// Serialises, encrypts, then writes. The first step to fail sets its bit and ends the save, so the
// write is not reached with half-made content.
void VDUserIdentity::saveIdentity() const
{
    using namespace VDUserIdentityReason;
    State &shared = state();
    // An object can be saved before userIdentity() or configure() has filled in the folder
    // function.
    if (!shared.configuration.folder)
        shared.configuration = completed(shared.configuration);
    auto archive = Platform::PropertyList::serialize(Platform::Value(encodeWithCoder()),
                                                     Platform::PropertyList::Format::Binary);
    if (!archive) {
        VDLog(VDLogLevelError, "Failed to save userIdentity {}", archive.error().localizedDescription());
        shared.reason |= ArchiveFailed;
        return;
    }
    auto container = Encryption::encryptDataWithKey(*archive, identityPassphrase());
    if (!container) {
        shared.reason |= WrapFailed;
        return;
    }
    const auto path = identityPath();
    if (!Platform::AtomicFile::writeFile(path, *container, 0600)) {
        // When the place is also closed to this user, the two bits 0x10000 and 0x8 give 0x10008.
        shared.reason |= WriteFailed;
        if (!isWritable(path))
            shared.reason |= PathNotWritable;
    }
}

Platform::Dictionary VDUserIdentity::encodeWithCoder() const
{
    return {{"GUID", GUID}, {"model", model}, {"serial", serial}};
}

// Reads the keys encodeWithCoder() writes, so the two must change together. The pairs point into
// the local identity, which is handed out only when no present key had a wrong type.
std::optional<VDUserIdentity> VDUserIdentity::initWithCoder(const Platform::Value &archive)
{
    const Platform::Dictionary *dictionary = archive.dictionary();
    if (!dictionary)
        return std::nullopt;
    VDUserIdentity identity;
    for (auto [key, member] : {std::pair{"GUID", &identity.GUID}, std::pair{"model", &identity.model},
                               std::pair{"serial", &identity.serial}}) {
        // An absent key leaves its field empty; a value of another type makes the file unreadable.
        const Platform::Value *value = Platform::find(*dictionary, key);
        if (!value)
            continue;
        if (!value->isString())
            return std::nullopt;
        *member = *value->string();
    }
    return identity;
}
