// Game record: its archive file. One file per record, named <GUID>.ovlgame in the Products
// folder: the keyed archive of the record inside the private-file container.

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameArchiveBatch.hpp"
#include "Client/Games/VDGameProperties.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/Utf16.hpp"
#include "Platform/Storage/AtomicFile.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace {

using Platform::Error;
using Platform::Result;
using Platform::Value;
using GameResult = Result<std::shared_ptr<VDGame>>;
using Kind = VDGameProperties::Kind;

// Given both to the archiver when writing and to the unarchivers when opening, so the two sides
// have to agree; a changed name would part this code from archives already on disk.
constexpr const char *rootClass = "VDGame";
// Stored beside the record's own fields and read before any of them, because it decides which
// reader may handle the archive.
constexpr const char *versionKey = "ObjectVersion";

// One domain for the errors built here, so that a caller can tell them apart by code alone once
// the domain matches.
Error archiveError(std::int64_t code, std::string message, Platform::Dictionary userInfo = {})
{
    return Error{VDGameArchiveError::domain, code, std::move(message), std::move(userInfo)};
}

// Writing and reading both take the key from here; an archive written under one key can't be read
// under another.
std::string passphrase()
{
    return ContainerPassphrases::passphraseForKey(ContainerPassphrases::gameArchiveKey);
}

// The comparison includes the dot and is case-sensitive: "A1.ovlgame" passes, "A1.OVLGAME"
// doesn't. A file named just ".ovlgame" fails too, since the standard library treats a leading dot
// as part of the stem and reports no extension.
bool hasArchiveExtension(const std::filesystem::path &path)
{
    return path.extension() == std::string(".") + VDGame::archiveExtension;
}

// The record of a decrypted archive of a version read without a report; null otherwise.
std::shared_ptr<VDGame> currentGameOfPayload(const std::optional<Platform::Data> &payload);

// Folds a wrong extension, a failed read and a failed decryption into one empty result. Callers
// that need to know which of them happened go through VDGameFromArchive, which keeps a separate
// error code for each.
std::optional<Platform::Data> decryptedArchiveUnderKey(const std::filesystem::path &path, const std::string &key)
{
    if (!hasArchiveExtension(path))
        return std::nullopt;
    auto bytes = Platform::AtomicFile::readFile(path);
    if (!bytes)
        return std::nullopt;
    return Encryption::decryptDataWithKey(*bytes, key);
}

} // namespace

// Tells a file that could not be read from one that was read and found bad. The domain is compared
// as well as the code, because another domain may use the same number for something else.
bool VDGameArchiveError::isUnreadable(const Platform::Error &error)
{
    return error.domain == domain && error.code == Unreadable;
}

// The GUID becomes a file name, so only ASCII letters, digits, '-' and '_' pass, up to and
// including 128 characters. With no dot or separator allowed, a value such as "../x" fails at its
// first character and can't lead out of the products folder.
bool VDGame::isWellFormedGUID(const std::string &guid)
{
    constexpr std::size_t longest = 128;
    return !guid.empty() && guid.size() <= longest && std::all_of(guid.begin(), guid.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' ||
               c == '_';
    });
}

// An empty path is the one sign of failure, and callers must test for it before using the result.
// With the GUID "AB-1" the path is the products folder followed by "AB-1.ovlgame".
std::filesystem::path VDGame::archivePathForGUID(const std::string &guid)
{
    if (!isWellFormedGUID(guid))
        return {};
    const auto services = VDGameServices::current();
    const std::filesystem::path folder = services->productsDirectory ? services->productsDirectory() : "";
    // Without the products folder a bare name would land in whatever folder the process runs in.
    if (folder.empty() || folder.is_relative())
        return {};
    return folder / (guid + "." + archiveExtension);
}

// ---- Writing ------------------------------------------------------------------------

Result<Platform::Data> VDGame::encode()
{
    Platform::KeyedArchiver archiver(rootClass);
    for (const auto &key : archivedKeys())
        archiver.encode(key, valueForKey(key));
    // The current version is written whatever version the record was read from, so saving an older
    // record upgrades its archive.
    archiver.encode(versionKey, Value(currentObjectVersion));
    auto bytes = archiver.finish();
    // Changed only after the archiver has finished: a failed encode leaves the record with the
    // version it had.
    if (bytes)
        gameObjectVersion_ = currentObjectVersion;
    return bytes;
}

// Works on the main thread only; a call from another thread returns without writing or logging.
// The record is encoded here, while the archive manager gets the plain bytes together with the
// path and the key. The lock is held from reading the GUID to the hand-over, so that path, title
// and contents describe the same state of the record.
void VDGame::encryptAndArchive()
{
    if (!Platform::MainQueue::isMainThread())
        return;
    std::lock_guard lock(lock_);
    const std::string guid = GUID();
    if (guid.empty()) {
        // A file named ".ovlgame" would be hidden from the loader and never cleaned up.
        VDLog(VDLogLevelError, "Failed to archive game object {}: the record has no GUID",
              VDOutside(title()));
        return;
    }
    const auto path = archivePathForGUID(guid);
    if (path.empty()) {
        VDLog(VDLogLevelError,
              "Failed to archive game object {}: no products folder, or the GUID is not well formed",
              VDOutside(title()));
        return;
    }
    auto bytes = encode();
    if (!bytes) {
        VDLog(VDLogLevelError, "Failed to archive game object {}", bytes.error().localizedDescription());
        return;
    }
    VDGameServices::current()->archives().archiveData(*bytes, path.string(), passphrase(), title());
}

void VDGame::removeArchive()
{
    removeArchiveForGUID(GUID(), title());
}

// Takes the GUID as an argument instead of using the record's own, which lets
// checkVersioningObject ask for a removal through a record that has no fields set. An empty GUID
// is passed over in silence, as there is no file it could name.
void VDGame::removeArchiveForGUID(const std::string &guid, const std::string &gameTitle)
{
    std::lock_guard lock(lock_);
    const auto path = archivePathForGUID(guid);
    if (path.empty()) {
        if (!guid.empty())
            VDLog(VDLogLevelWarning, "Not removing the archive of a GUID that is not well formed: {}",
                  VDOutside(gameTitle));
        return;
    }
    VDGameServices::current()->archives().removeArchiveForFilePath(path.string(), gameTitle);
}

// ---- Reading ------------------------------------------------------------------------

std::optional<std::int64_t> VDGame::checkVersioningObject(const Platform::KeyedUnarchiver &decoder)
{
    // Versions from 2 upwards are accepted, with no upper limit. A version that is missing, isn't
    // an integer or is below 2 falls through to the removal.
    auto version = decoder.decode(versionKey, {Value::Type::Integer});
    if (version && version->integerValue() >= 2)
        return version->integerValue();
    // Rejecting an archive has a side effect: its file is removed. Only the payload is known here,
    // so the path is built from the GUID stored inside it; without a readable GUID nothing is
    // removed. The title serves the log alone and may be missing.
    const auto guid = decoder.decode("GUID", {Value::Type::String});
    const auto title = decoder.decode("title", {Value::Type::String});
    if (guid) {
        // The record removes its own file; a throwaway record carries the request.
        auto carrier = std::make_shared<VDGame>(Passkey{});
        carrier->removeArchiveForGUID(guid->stringValue(), title ? title->stringValue() : std::string());
    }
    return std::nullopt;
}

// Shared first step of both readers. Its two failures are kept apart because gameWithDecryptedData
// treats them differently: Undecodable carries the unarchiver's own code under "code" for the
// report, whereas RejectedVersion is simply returned.
Result<VDGame::VersionedArchive> VDGame::openVersionedArchive(const Platform::Data &payload)
{
    auto decoder = Platform::KeyedUnarchiver::open(payload, rootClass);
    if (!decoder)
        return archiveError(VDGameArchiveError::Undecodable, decoder.error().message,
                            {{"code", Value(decoder.error().code)}});
    const auto version = checkVersioningObject(*decoder);
    if (!version)
        return archiveError(VDGameArchiveError::RejectedVersion, "The archive's version is no longer supported.");
    return VersionedArchive{std::move(*decoder), *version};
}

// Only the opening and the version can fail. Once both are accepted a record comes back, even if
// some of its fields could not be read.
GameResult VDGame::decode(const Platform::Data &payload)
{
    auto archive = openVersionedArchive(payload);
    if (!archive)
        return archive.error();
    return decodeFields(*archive);
}

// Goes by the property table rather than by what the archive contains, so unknown keys in an
// archive are ignored. Expects a version already checked by the caller, since it copies that
// version into the record without looking at it.
std::shared_ptr<VDGame> VDGame::decodeFields(const VersionedArchive &archive)
{
    const auto *decoder = &archive.decoder;

    auto game = std::make_shared<VDGame>(Passkey{});
    game->gameObjectVersion_ = archive.version;
    // Nobody watches a record being decoded; its own rules run once, on all its fields.
    game->decoding_ = true;
    for (const auto &info : VDGameProperties::all()) {
        if (!info.archived)
            continue;
        const std::string key(info.name);
        // A record holds some of the fields: one it lacks is not worth an error described.
        if (decoder->containsKey(key)) {
            // Checked twice: the decoder is given the types accepted for the field, then the value
            // itself must have the right top-level type. A failure of the second check is turned
            // into an error too, so both end in the same warning below.
            auto value = decoder->decode(key, VDGameProperties::acceptedTypes(info));
            if (value && !VDGameProperties::hasTopLevelType(info, *value))
                value = Error{Platform::KeyedUnarchiver::errorDomain, Platform::KeyedUnarchiver::TypeMismatch,
                              "The value of the key " + key + " is of a type that is not accepted.", {}};
            if (value) {
                game->setValueForKey(key, *value);
                continue;
            }
            VDLog(VDLogLevelWarning, "Error unarchiving game propName = {}   err = {}", key,
                  value.error().localizedDescription());
        }
        // Reached when a field is missing or was refused. The GUID, tags and booleans keep what a
        // new record starts with; the other fields are set to null explicitly.
        if (key == "GUID" || info.kind == Kind::Tags || info.kind == Kind::Bool)
            continue;
        game->setValueForKey(key, Value());
    }
    // The flag goes down only after the loop, so observeOwnChange sees a complete record. Run
    // inside the loop, the rules would judge fields against others not yet filled in.
    game->decoding_ = false;
    game->observeOwnChange();
    game->announceInvalidation("actionButtonTitle");
    return game;
}

// The more lenient reader, used to check the first one on version-2 archives. It takes a value of
// any type, asks for fields whether or not the table marks them as archived, and logs nothing
// about those it can't read.
GameResult VDGame::decodeOld(const Platform::Data &payload)
{
    auto archive = openVersionedArchive(payload);
    if (!archive)
        return archive.error();
    const auto *decoder = &archive->decoder;

    static const std::vector<Value::Type> anyType = {
        Value::Type::String, Value::Type::Integer, Value::Type::Real,  Value::Type::Boolean,
        Value::Type::Date,   Value::Type::Data,    Value::Type::Array, Value::Type::Dictionary};
    auto game = std::make_shared<VDGame>(Passkey{});
    game->gameObjectVersion_ = archive->version;
    for (const auto &info : VDGameProperties::all()) {
        const std::string key(info.name);
        if (key == "dummy" || info.kind == Kind::TagList || info.kind == Kind::Derived ||
            info.kind == Kind::Progress)
            continue;
        auto value = decoder->decode(key, anyType);
        // A boolean that is missing keeps the value of a new record instead of being set to null.
        if (info.kind == Kind::Bool) {
            if (value)
                game->setValueForKey(key, *value);
            continue;
        }
        if (!value && (key == "GUID" || info.kind == Kind::Tags || info.kind == Kind::Location))
            continue;
        game->setValueForKey(key, value ? *value : Value());
    }
    // An archive without a GUID gets a fresh one here. That never shows up as a difference between
    // the readers, because isEquivalent skips the GUID.
    if (game->GUID().empty())
        game->storeValue("GUID", Value(VDGameServices::current()->newGUID()));
    game->announceInvalidation("actionButtonTitle");
    return game;
}

namespace {

// A version-2 archive read by both readers: each difference goes to the load-failure report.
void crossCheckVersion2(const VDGame &game, const Platform::Data &payload)
{
    // This second record exists only for the comparison and is dropped afterwards; the caller
    // keeps the one from decode whatever is found here.
    auto older = VDGame::decodeOld(payload);
    if (!older)
        return;
    std::vector<std::string> failures;
    if (game.isEquivalent(**older, failures))
        return;
    const auto services = VDGameServices::current();
    if (!services->sendGameLoadFailureReport)
        return;
    // The report names the product by its ID, else by its title, else as "Unknown".
    std::string product = (*older)->productID();
    if (product.empty())
        product = (*older)->title();
    std::string text = fmt::format("{}", fmt::join(failures, ", "));
    constexpr std::size_t longest = 500;
    // The limit counts bytes. A text of 620 bytes is cut to its first 499 and gets an ellipsis;
    // the cut can fall inside a multi-byte character, which is why the piece passes through
    // validUtf8.
    if (text.size() > longest)
        text = Platform::Utf16::validUtf8(std::string_view(text).substr(0, longest - 1)) + "\u2026";
    services->sendGameLoadFailureReport({services->userID().value_or("Unknown"),
                                         product.empty() ? "Unknown" : product,
                                         text.empty() ? "Unknown" : text});
}

} // namespace

// The reporting readers all end here. The payload is optional so that a failed decryption can be
// passed straight in and becomes BadContainer. A version-2 record is read a second time for
// comparison, but the result returned is the one from decode.
GameResult VDGame::gameWithDecryptedData(const std::optional<Platform::Data> &payload)
{
    if (!payload)
        return archiveError(VDGameArchiveError::BadContainer, "The file is not a container of this program.");
    auto game = decode(*payload);
    if (game && (*game)->gameObjectVersion() == 2)
        crossCheckVersion2(**game, *payload);
    // Only an archive that could not be opened is logged and reported. A rejected version is an
    // expected outcome and goes back to the caller as a plain error.
    if (!game && game.error().code == VDGameArchiveError::Undecodable) {
        VDLog(VDLogLevelError, "Failed to load game {}", game.error().localizedDescription());
        const auto services = VDGameServices::current();
        if (services->sendGameLoadFailureReport) {
            const auto code = Value(game.error().userInfo.count("code") ? game.error().userInfo.at("code") : Value());
            services->sendGameLoadFailureReport({services->userID().value_or("Unknown"), "Unknown",
                                                 fmt::format("NSKeyedUnarchiver error! code = {}",
                                                             code.integerValue())});
        }
    }
    return game;
}

// For bytes without a file: there is no path, so no extension is checked.
GameResult VDGame::gameWithEncryptedData(const Platform::Data &bytes)
{
    return gameWithDecryptedData(Encryption::decryptDataWithKey(bytes, passphrase()));
}

// Gives code outside this class the key, so it can be fetched once and passed to the free
// functions below for many files.
std::string VDGameArchivePassphrase()
{
    return passphrase();
}

GameResult VDGame::gameWithEncryptedArchive(const std::filesystem::path &path)
{
    return VDGameFromArchive(path, passphrase());
}

// The steps run from cheap to costly, each with its own code: a wrong extension is refused before
// the disk is touched, a failed read gives Unreadable, and what is wrong with the contents is
// decided by gameWithDecryptedData.
GameResult VDGameFromArchive(const std::filesystem::path &path, const std::string &key)
{
    if (!hasArchiveExtension(path))
        return archiveError(VDGameArchiveError::NotAnArchiveFile, "The file is not a game archive.",
                            {{"path", Value(path.string())}});
    auto bytes = Platform::AtomicFile::readFile(path);
    if (!bytes) {
        auto error = archiveError(VDGameArchiveError::Unreadable, bytes.error().localizedDescription(),
                                  {{"path", Value(path.string())}});
        return error;
    }
    return VDGame::gameWithDecryptedData(Encryption::decryptDataWithKey(*bytes, key));
}

// For a caller that has read the file already. The path is not opened; it serves the extension
// check and the error.
GameResult VDGameFromArchiveBytes(const std::filesystem::path &path, std::span<const std::uint8_t> bytes,
                                  const std::string &key)
{
    if (!hasArchiveExtension(path))
        return archiveError(VDGameArchiveError::NotAnArchiveFile, "The file is not a game archive.",
                            {{"path", Value(path.string())}});
    return VDGame::gameWithDecryptedData(Encryption::decryptDataWithKey(bytes, key));
}

std::shared_ptr<VDGame> VDGame::gameWithCurrentArchive(const std::filesystem::path &path)
{
    return VDGameFromCurrentArchive(path, passphrase());
}

std::shared_ptr<VDGame> VDGameFromCurrentArchive(const std::filesystem::path &path, const std::string &key)
{
    return currentGameOfPayload(decryptedArchiveUnderKey(path, key));
}

// Like the version above, but for bytes already in memory; a wrong extension gives null rather
// than an error.
std::shared_ptr<VDGame> VDGameFromCurrentArchiveBytes(const std::filesystem::path &path,
                                                      std::span<const std::uint8_t> bytes, const std::string &key)
{
    if (!hasArchiveExtension(path))
        return nullptr;
    return currentGameOfPayload(Encryption::decryptDataWithKey(bytes, key));
}

namespace {

// The quiet reader: it sends no report and removes no file. Null doesn't mean a broken archive,
// only that the reporting reader has to take it from here.
std::shared_ptr<VDGame> currentGameOfPayload(const std::optional<Platform::Data> &payload)
{
    if (!payload)
        return nullptr;
    auto decoder = Platform::KeyedUnarchiver::open(*payload, rootClass);
    if (!decoder)
        return nullptr;
    // Older versions are cross-checked or removed, which the reporting reader does.
    const auto version = decoder->decode(versionKey, {Value::Type::Integer});
    // Version 3 is decoded at once, while version 2 is left for the cross-check and version 1 for
    // the removal.
    if (!version || version->integerValue() <= 2)
        return nullptr;
    return VDGame::decodeFields(VDGame::VersionedArchive{std::move(*decoder), version->integerValue()});
}

} // namespace

// Stops after decryption and returns the keyed archive as bytes; neither its version nor its
// fields are looked at.
std::optional<Platform::Data> VDGame::decryptedDataFromArchive(const std::filesystem::path &path)
{
    return decryptedArchiveUnderKey(path, passphrase());
}

// ---- Comparison ---------------------------------------------------------------------

bool VDGame::isEquivalent(const VDGame &other, std::vector<std::string> &propertyFailures) const
{
    // Runs through the whole table instead of stopping at the first difference, so one report can
    // list them all. The GUID is left out because decodeOld may make up a new one, and "dummy" and
    // tag lists because decodeOld doesn't read them.
    bool equal = true;
    for (const auto &info : VDGameProperties::all()) {
        const std::string key(info.name);
        if (key == "GUID" || key == "dummy" || info.kind == Kind::TagList || info.kind == Kind::Location)
            continue;
        const Value mine = valueForKey(key);
        const Value theirs = other.valueForKey(key);
        if (mine == theirs)
            continue;
        equal = false;
        VDLog(VDLogLevelWarning, "Equivalency failed! {}", key);
        // The suffix tells which side has no value: "title(?g)" when only the other record lacks
        // the title, "title(?s)" when only this one does. If both have one, the entry gives class
        // and value of each, this record's first.
        if (theirs.isNull())
            propertyFailures.push_back(key + "(?g)");
        else if (mine.isNull())
            propertyFailures.push_back(key + "(?s)");
        else
            propertyFailures.push_back(
                fmt::format("{}(!=) {} {} {} {}", key, VDGameProperties::className(mine), mine.stringValue(),
                            VDGameProperties::className(theirs), theirs.stringValue()));
    }
    return equal;
}
