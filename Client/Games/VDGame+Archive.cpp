// Game record: its archive file. One file per record, named <GUID>.ovlgame in the Products
// folder: the keyed archive of the record inside the private-file container.

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDArchiveManager.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameProperties.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/AtomicFile.hpp"

#include <fmt/format.h>

namespace {

using Platform::Error;
using Platform::Result;
using Platform::Value;
using GameResult = Result<std::shared_ptr<VDGame>>;
using Kind = VDGameProperties::Kind;

constexpr const char *rootClass = "VDGame";
constexpr const char *versionKey = "ObjectVersion";

Error archiveError(std::int64_t code, std::string message, Platform::Dictionary userInfo = {})
{
    return Error{VDGameArchiveError::domain, code, std::move(message), std::move(userInfo)};
}

std::string passphrase()
{
    return ContainerPassphrases::passphraseForKey(ContainerPassphrases::gameArchiveKey);
}

bool hasArchiveExtension(const std::filesystem::path &path)
{
    return path.extension() == std::string(".") + VDGame::archiveExtension;
}

} // namespace

bool VDGameArchiveError::isUnreadable(const Platform::Error &error)
{
    return error.domain == domain && error.code == Unreadable;
}

std::filesystem::path VDGame::archivePathForGUID(const std::string &guid)
{
    const auto services = VDGameServices::current();
    const std::filesystem::path folder = services->productsDirectory ? services->productsDirectory() : "";
    return folder / (guid + "." + archiveExtension);
}

// ---- Writing ------------------------------------------------------------------------

Result<Platform::Data> VDGame::encode()
{
    Platform::KeyedArchiver archiver(rootClass);
    for (const auto &key : archivedKeys())
        archiver.encode(key, valueForKey(key));
    archiver.encode(versionKey, Value(currentObjectVersion));
    auto bytes = archiver.finish();
    if (bytes)
        gameObjectVersion_ = currentObjectVersion;
    return bytes;
}

void VDGame::encryptAndArchive()
{
    if (!Platform::MainQueue::isMainThread())
        return;
    std::lock_guard lock(lock_);
    const std::string guid = GUID();
    if (guid.empty()) {
        // A file named ".ovlgame" would be hidden from the loader and never cleaned up.
        VDLog(VDLogLevelError, "Failed to archive game object {}: the record has no GUID", title());
        return;
    }
    auto bytes = encode();
    if (!bytes) {
        VDLog(VDLogLevelError, "Failed to archive game object {}", bytes.error().localizedDescription());
        return;
    }
    VDGameServices::current()->archives().archiveData(*bytes, archivePathForGUID(guid).string(), passphrase(),
                                                      title());
}

void VDGame::removeArchive()
{
    removeArchiveForGUID(GUID(), title());
}

void VDGame::removeArchiveForGUID(const std::string &guid, const std::string &gameTitle)
{
    std::lock_guard lock(lock_);
    if (guid.empty())
        return;
    VDGameServices::current()->archives().removeArchiveForFilePath(archivePathForGUID(guid).string(), gameTitle);
}

// ---- Reading ------------------------------------------------------------------------

std::optional<std::int64_t> VDGame::checkVersioningObject(const Platform::KeyedUnarchiver &decoder)
{
    auto version = decoder.decode(versionKey, {Value::Type::Integer});
    if (version && version->integerValue() >= 2)
        return version->integerValue();
    const auto guid = decoder.decode("GUID", {Value::Type::String});
    const auto title = decoder.decode("title", {Value::Type::String});
    if (guid) {
        // The record removes its own file; a throwaway record carries the request.
        auto carrier = std::make_shared<VDGame>(Passkey{});
        carrier->removeArchiveForGUID(guid->stringValue(), title ? title->stringValue() : std::string());
    }
    return std::nullopt;
}

GameResult VDGame::decode(const Platform::Data &payload)
{
    auto decoder = Platform::KeyedUnarchiver::open(payload, rootClass);
    if (!decoder)
        return archiveError(VDGameArchiveError::Undecodable, decoder.error().message,
                            {{"code", Value(decoder.error().code)}});
    const auto version = checkVersioningObject(*decoder);
    if (!version)
        return archiveError(VDGameArchiveError::RejectedVersion, "The archive's version is no longer supported.");

    auto game = std::make_shared<VDGame>(Passkey{});
    game->gameObjectVersion_ = *version;
    for (const auto &info : VDGameProperties::all()) {
        if (!info.archived)
            continue;
        const std::string key(info.name);
        auto value = decoder->decode(key, VDGameProperties::acceptedTypes(info));
        if (value && !VDGameProperties::hasTopLevelType(info, *value))
            value = Error{Platform::KeyedUnarchiver::errorDomain, Platform::KeyedUnarchiver::TypeMismatch,
                          "The value of the key " + key + " is of a type that is not accepted.", {}};
        if (value) {
            game->setValueForKey(key, *value);
            continue;
        }
        if (value.error().code != Platform::KeyedUnarchiver::ValueNotFound)
            VDLog(VDLogLevelWarning, "Error unarchiving game propName = {}   err = {}", key,
                  value.error().localizedDescription());
        if (key == "GUID" || info.kind == Kind::Tags || info.kind == Kind::Bool)
            continue;
        game->setValueForKey(key, Value());
    }
    game->announceInvalidation("actionButtonTitle");
    // Loaded records fetch their pictures at once rather than when first shown.
    game->unarchiveBoxshotColor();
    game->unarchiveBadgeColor();
    return game;
}

GameResult VDGame::gameWithDecryptedData(const std::optional<Platform::Data> &payload)
{
    if (!payload)
        return archiveError(VDGameArchiveError::BadContainer, "The file is not a container of this program.");
    auto game = decode(*payload);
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

GameResult VDGame::gameWithEncryptedData(const Platform::Data &bytes)
{
    return gameWithDecryptedData(Encryption::decryptDataWithKey(bytes, passphrase()));
}

GameResult VDGame::gameWithEncryptedArchive(const std::filesystem::path &path)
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
    return gameWithEncryptedData(*bytes);
}

std::optional<Platform::Data> VDGame::decryptedDataFromArchive(const std::filesystem::path &path)
{
    if (!hasArchiveExtension(path))
        return std::nullopt;
    auto bytes = Platform::AtomicFile::readFile(path);
    if (!bytes)
        return std::nullopt;
    return Encryption::decryptDataWithKey(*bytes, passphrase());
}

// ---- Comparison ---------------------------------------------------------------------

bool VDGame::isEquivalent(const VDGame &other, std::vector<std::string> &propertyFailures) const
{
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
        if (theirs.isNull())
            propertyFailures.push_back(key + "(?g)");
        else if (mine.isNull())
            propertyFailures.push_back(key + "(?s)");
        else
            propertyFailures.push_back(key + "(!=) " + mine.stringValue() + " " + theirs.stringValue());
    }
    return equal;
}
