// The record as the install and download managers' game (VDGameSeams): each member maps
// onto the record's own property, so every change goes through the record's setters and
// is announced, saved and rate-limited as any other.

#include "Client/Games/VDGame.hpp"

using Platform::Value;

namespace {

// The seams say "none" with an empty text; the record keeps none as nil.
Value textOrNil(const std::string &text)
{
    return text.empty() ? Value() : Value(text);
}

} // namespace

VDGame &VDGameSeams::record()
{
    return static_cast<VDGame &>(*this);
}

const VDGame &VDGameSeams::record() const
{
    return static_cast<const VDGame &>(*this);
}

void VDGameSeams::setStatus(const std::string &status)
{
    record().setStatus(textOrNil(status));
}

void VDGameSeams::setProgressText(const std::string &text)
{
    // An empty progress line is a value of its own (a killed download clears the line).
    record().setProgressText(Value(text));
}

void VDGameSeams::setDownloadPath(const std::string &path)
{
    record().setDownloadPath(textOrNil(path));
}

void VDGameSeams::setBundleID(const std::string &identifier)
{
    record().setBundleID(textOrNil(identifier));
}

std::vector<Platform::Dictionary> VDGameSeams::multipleBinaryEntries() const
{
    std::vector<Platform::Dictionary> entries;
    const Value array = record().multipleBinaryArray();
    if (const auto *items = array.array())
        for (const auto &item : *items)
            if (const auto *entry = item.dictionary())
                entries.push_back(*entry);
    return entries;
}

void VDGameSeams::setMultipleBinaryEntries(std::vector<Platform::Dictionary> entries)
{
    Platform::Array array;
    array.reserve(entries.size());
    for (auto &entry : entries)
        array.emplace_back(std::move(entry));
    record().setMultipleBinaryArray(Value(std::move(array)));
}

std::string VDGameSeams::appURL() const
{
    // Resolving may renew a stale file identity, which writes the record; records are
    // always made non-const (shared pointers from the constructors), so this is sound.
    return const_cast<VDGame &>(record()).appURL().value_or("");
}

void VDGameSeams::setAppURL(const std::string &path)
{
    record().setBookmarkAndAppPathWithURL(path.empty() ? std::nullopt : std::optional<std::string>(path));
}

void VDGameSeams::setFolderPath(const std::string &path)
{
    record().setFolderPath(textOrNil(path));
}

void VDGameSeams::setMountPoint(const std::string &path)
{
    record().setMountPoint(textOrNil(path));
}

void VDGameSeams::setAllocatedSizeOnDisk(std::optional<std::uint64_t> bytes)
{
    record().setAllocatedSizeOnDisk(bytes ? Value(static_cast<std::int64_t>(*bytes)) : Value());
}

void VDGameSeams::setVersionInt(const std::string &version)
{
    record().setVersionInt(textOrNil(version));
}

void VDGameSeams::setVersionString(const std::string &version)
{
    record().setVersionString(textOrNil(version));
}

void VDGameSeams::setUpdateVersionInt(const std::string &version)
{
    record().setUpdateVersionInt(textOrNil(version));
}

void VDGameSeams::setUpdateVersionString(const std::string &version)
{
    record().setUpdateVersionString(textOrNil(version));
}

void VDGameSeams::setMd5Checksum(const std::string &checksum)
{
    record().setMd5Checksum(textOrNil(checksum));
}

void VDGameSeams::setInstallDir(const std::string &installDir)
{
    // Read-only for everyone else: the store's details name the folder.
    record().setValueForKey("installDir", textOrNil(installDir));
}

Downloads::DownloadableGame::ObserverToken VDGameSeams::addStatusObserver(std::function<void()> handler)
{
    return record().addObserver("status", [handler = std::move(handler)](const std::string &,
                                                                          Platform::PropertyChange change) {
        if (change == Platform::PropertyChange::Changed)
            handler();
    });
}

void VDGameSeams::removeStatusObserver(ObserverToken token)
{
    record().removeObserver(token);
}
