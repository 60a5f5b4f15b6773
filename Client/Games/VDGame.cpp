/*
 * Keeps one game's record as a table of named values plus tags, progress and a few quick copies,
 * and turns each change into announcements, journal notes and saving. Data from the server,
 * another record or a caller comes in by key, is brought into storable form, and goes either to a
 * setter with rules of its own or straight to the table. Setters then call didChange(), which
 * announces the key, brings the derived tags up to date and archives the record if it is in the
 * content array. Values have their own mutex, taken inside the record's lock; tags and progress
 * are guarded by the record's lock.
 */
#include "Client/Games/VDGame.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGameChangeJournal.hpp"
#include "Client/Games/VDGameMountPoints.hpp"
#include "Client/Games/VDGameProperties.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Client/Games/VDServerPaths.hpp"
#include "Client/Games/VDGameStorableValue.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Core/Utf16.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/System/LocalProgram.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace {

using Platform::Value;
using Kind = VDGameProperties::Kind;

// Seconds that must pass between two announcements of the same progress value.
constexpr double progressAnnouncementInterval = 0.2;

// Covers all records. storeValue() and the destructor must keep it in step with the "mountPoint"
// entries.
std::atomic<std::size_t> liveRecordsWithMountPoint{0};

// Fills "%@" placeholders in order, as the message catalogue's formats use them.
std::string fillPlaceholders(std::string format, const std::vector<std::string> &arguments)
{
    // The search goes on behind each inserted argument, so a "%@" inside an argument is not
    // filled: "%@ of %@" with "%@x" and "b" gives "%@x of b". Arguments without a placeholder left
    // are dropped.
    std::size_t pos = 0;
    for (const auto &argument : arguments) {
        pos = format.find("%@", pos);
        if (pos == std::string::npos)
            break;
        format.replace(pos, 2, argument);
        pos += argument.size();
    }
    return format;
}

// Server keys whose values are read as booleans or integers; the rest are kept as sent.
struct ServerKey {
    const char *serverKey;
    const char *property;
    enum { AsReceived, AsBool, AsInteger } conversion;
};
// Entries kept as received are listed because the general rule would miss them: lowering only the
// first letter turns "CPUReq" into "cPUReq", which is no property.
constexpr ServerKey serverKeys[] = {
    {"CPUReq", "cpuReq", ServerKey::AsReceived},
    {"CPUArch", "cpuArch", ServerKey::AsReceived},
    {"MultiBin", "isMultipleBinary", ServerKey::AsBool},
    {"SelfUpdating", "isSelfUpdating", ServerKey::AsBool},
    {"DemoSize", "demoDownloadEstimate", ServerKey::AsInteger},
    {"FullSize", "fullDownloadEstimate", ServerKey::AsInteger},
    {"IsPreOrder", "isPreOrder", ServerKey::AsBool},
    {"IsBackOrder", "isBackOrder", ServerKey::AsBool},
    {"InstallReady", "isInstallReady", ServerKey::AsBool},
    {"HasWrittenReview", "hasWrittenReview", ServerKey::AsBool},
};

} // namespace

// Leaves the record without a GUID; create() adds it, which is why the other factories start
// there.
VDGame::VDGame(Passkey) {}

VDGame::~VDGame()
{
    inContentArray_ = false;
    // The record's values vanish without passing through storeValue(), so its share of the count
    // has to be given back here.
    if (Platform::find(values_, "mountPoint"))
        --liveRecordsWithMountPoint;
    // Downloads nobody will see any more.
    cancelImageDownloadTask();
    cancelBadgeDownloadTask();
}

// ---- Constructors -------------------------------------------------------------------

std::shared_ptr<VDGame> VDGame::create()
{
    // Records must be owned by a shared pointer: delayed work reaches them through
    // weak_from_this(), which would be empty otherwise, and the work would be silently dropped.
    auto game = std::make_shared<VDGame>(Passkey{});
    game->storeValue("GUID", Value(VDGameServices::current()->newGUID()));
    return game;
}

std::shared_ptr<VDGame> VDGame::createAsLocal(const std::string &appPath, const std::string &title,
                                              const std::string &category)
{
    auto game = create();
    game->setBookmarkAndAppPathWithURL(appPath);
    const std::filesystem::path path(appPath);
    // Untitled: a desktop entry's own name, else the file's.
    std::string named = !title.empty() ? title : Platform::LocalProgram::displayName(appPath);
    // The last resort is the file name without its extension: "Foo.app" gives "Foo".
    if (named.empty())
        named = path.filename().replace_extension().string();
    game->storeValue("title", Value(named));
    game->storeValue("categoryName",
                     Value(!category.empty() ? category : VDGameServices::current()->localized("", "General")));
    auto info = Platform::PropertyList::readFile(path / "Contents" / "Info.plist");
    // Anything without a readable Info.plist simply gets no bundle ID; the record is made all the
    // same.
    if (info) {
        if (const auto *bundleID = (*info)["CFBundleIdentifier"].string())
            game->storeValue("bundleID", Value(*bundleID));
    }
    // Title, category and bundle ID are stored silently first; the tags come last because addTag()
    // announces, and observers then find the rest filled in.
    game->addTag("all");
    game->addTag("local");
    return game;
}

std::shared_ptr<VDGame> VDGame::createWithProductID(const std::string &productID, const std::string &title,
                                                    bool isDemo, const std::string &appType,
                                                    const std::string &boxshot, const std::string &boxshot2x,
                                                    const std::string &badge, const std::string &cpuReq,
                                                    const std::string &cpuArch)
{
    auto game = create();
    game->storeValue("productID", Value(productID));
    game->storeValue("title", Value(title));
    game->addTag("all");
    game->addTag(isDemo ? "demo" : "purchase");
    // Not setAppType(): this is the record's first type, so there is nothing to refuse or to keep
    // as previous, but the quick copy of the type must still be set.
    game->storeAppType(Value(appType));
    game->storeValue("boxshot", Value(boxshot));
    game->storeValue("boxshot2x", Value(boxshot2x));
    game->storeValue("badge", Value(badge));
    game->storeValue("cpuReq", Value(cpuReq));
    game->storeValue("cpuArch", Value(cpuArch));
    return game;
}

std::shared_ptr<VDGame> VDGame::createWithXMLRPCDictionary(const Platform::Dictionary &dictionary)
{
    auto game = create();
    game->updateWithXMLRPCDictionary(dictionary);
    return game;
}

std::shared_ptr<VDGame> VDGame::copy() const
{
    auto game = create();
    // Values are copied: tags and multipleBinaryArray are the copy's own from here on.
    for (const auto &[key, value] : gameAsDictionary())
        game->setValueForKey(key, value);
    return game;
}

// ---- Property table -----------------------------------------------------------------

bool VDGame::hasProperty(const std::string &key)
{
    return VDGameProperties::find(key) != nullptr;
}

const std::vector<std::string> &VDGame::propertyNames()
{
    // Built once and kept for the life of the program, so callers may hold on to the reference.
    static const auto names = [] {
        std::vector<std::string> result;
        for (const auto &info : VDGameProperties::all())
            result.emplace_back(info.name);
        return result;
    }();
    return names;
}

const std::vector<std::string> &VDGame::archivedKeys()
{
    static const auto keys = [] {
        std::vector<std::string> result;
        for (const auto &info : VDGameProperties::all())
            if (info.archived)
                result.emplace_back(info.name);
        return result;
    }();
    return keys;
}

const std::vector<std::string> &VDGame::persistedKeys()
{
    static const auto keys = [] {
        auto result = archivedKeys();
        // The tag list is not archived under this name, but tag setters announce their changes by
        // it, so it has to count as something worth saving.
        result.emplace_back("categoryTagsAllKeys");
        return result;
    }();
    return keys;
}

bool VDGame::isPersistedKey(const std::string &key)
{
    const auto *info = VDGameProperties::find(key);
    // Must agree with persistedKeys(); didChange() asks this to decide whether a change leads to
    // saving.
    return info && (info->archived || info->kind == Kind::TagList);
}

// ---- Keyed access -------------------------------------------------------------------

void VDGame::storeValue(const std::string &key, const Value &given)
{
    // Kept only in a form the record's archive holds and reads back as the property's type.
    Value value = given;
    const auto *info = VDGameProperties::find(key);
    if (info && info->archived) {
        // A value that cannot be turned into the property's type comes back as null. The property
        // is then erased below, so a refused value does not leave the earlier one standing.
        value = VDGameStorableValue::storable(*info, given);
        if (value.isNull() && !given.isNull())
            VDLog(VDLogLevelWarning, "VDGame refused a value of {} that it cannot keep", key);
    }
    // A flag that is off reads as a missing one: not keeping it saves a node per flag and record.
    const bool forgotten = value.isNull() || (info && info->kind == Kind::Bool && !value.boolValue());
    {
        std::lock_guard lock(valuesMutex_);
        const bool mountPoint = key == "mountPoint";
        // Only a change between having and not having a mount point counts: setting "/a", then
        // "/b", then nothing moves the counter by +1, 0 and -1.
        const bool mountedBefore = mountPoint && Platform::find(values_, key);
        if (forgotten)
            values_.erase(key);
        else
            values_[key] = std::move(value);
        if (mountPoint && mountedBefore && forgotten)
            --liveRecordsWithMountPoint;
        else if (mountPoint && !mountedBefore && !forgotten)
            ++liveRecordsWithMountPoint;
    }
    // Raised after the value is in place, so that whoever sees the new number also reads the new
    // value. The journal is told with the values mutex already released.
    ++revision_;
    if (!decoding_)
        VDGameChangeJournal::noteChange(*this);
}

std::size_t VDGameRecordsWithMountPoint()
{
    return liveRecordsWithMountPoint.load();
}

Value VDGame::storedValue(const std::string &key) const
{
    // Returns a copy, since a pointer into the table could be invalidated by another thread as
    // soon as the mutex is released.
    std::lock_guard lock(valuesMutex_);
    const Value *value = Platform::find(values_, key);
    return value ? *value : Value();
}

std::string VDGame::stringForKey(const std::string &key) const
{
    return storedValue(key).stringValue();
}

bool VDGame::boolForKey(const std::string &key) const
{
    return storedValue(key).boolValue();
}

// The one way to read any property by name. The kind decides where the value comes from: the
// stored table, the tags, the progress fields or a calculation. An unknown key reads as null.
Value VDGame::valueForKey(const std::string &key) const
{
    const auto *info = VDGameProperties::find(key);
    if (!info)
        return {};
    switch (info->kind) {
    case Kind::Bool:
        // A flag that was never stored reads as false and not as null, which matches the way
        // storeValue() drops flags that are off.
        return Value(boolForKey(key));
    case Kind::Tags:
        return Value(categoryTags());
    case Kind::TagList: {
        Platform::Array keys;
        for (auto &tag : categoryTagsAllKeys())
            keys.emplace_back(tag);
        return Value(std::move(keys));
    }
    case Kind::Derived:
        if (key == "progressBarVisible")
            return Value(progressBarVisible());
        if (key == "helpButtonVisible")
            return Value(helpButtonVisible());
        if (key == "helpButtonImage") {
            auto image = helpButtonImage();
            return image.empty() ? Value() : Value(image);
        }
        if (const auto *entry = statusDict())
            return Value(entry->label);
        return {};
    case Kind::Location:
        // Resolving may renew the bookmark; that is appURL()'s job, not a read's.
        return {};
    case Kind::Progress:
        if (key == "progressText") {
            std::lock_guard lock(lock_);
            // An empty progress line and no line at all are different values; the flag keeps them
            // apart.
            return hasProgressText_ ? Value(progressText_) : Value();
        }
        return Value(progressPercentComplete());
    default:
        return storedValue(key);
    }
}

// The one way to write any property by name. Properties with rules of their own are handed to
// their setters, which announce for themselves, hence the early returns. The rest are stored and
// announced at the end, even if the value is the same; updateValue() avoids that.
void VDGame::setValueForKey(const std::string &key, const Value &value)
{
    const auto *info = VDGameProperties::find(key);
    if (!info) {
        VDLog(VDLogLevelInfo, "Key {} was discarded while converting to game object format v2",
              VDOutside(key));
        const auto services = VDGameServices::current();
        // The alert is optional: with no handler installed the key is only logged. The value is
        // discarded in both cases.
        if (services->showCriticalModal) {
            const std::string title =
                services->localized("VDAlerts", "A serious problem occurred during game object conversion.");
            const std::string format = services->localized(
                "VDAlerts",
                "Please report the following to Customer Service:\n\nUnable to convert key %@ of type %@ to a property\n");
            services->showCriticalModal(title,
                                        fillPlaceholders(format, {key, VDGameProperties::className(value)}));
        }
        return;
    }
    if (key == "status")
        return setStatus(value);
    if (key == "appType")
        return setAppType(value);
    if (key == "progressText")
        return setProgressText(value);
    if (key == "progressPercentComplete")
        return setProgressPercentComplete(value.doubleValue());
    switch (info->kind) {
    case Kind::Tags: {
        {
            std::lock_guard lock(lock_);
            const auto *tags = value.dictionary();
            // Replaces the whole set; a value that is not a dictionary leaves the record without
            // tags. The inner block ends before didChange(), so that observers are not called
            // under a lock taken here.
            tags_ = tags ? VDGameStorableValue::storableTags(*tags) : Platform::Dictionary{};
            tagsDidChange();
        }
        didChange(key);
        return;
    }
    case Kind::TagList:
        return; // derived from the tags
    // There is nothing to store; writing such a key only tells listeners to read it again.
    case Kind::Derived:
        announceInvalidation(key);
        return;
    case Kind::Location: {
        const auto *path = value.string();
        setAppURL(path ? std::optional<std::string>(*path) : std::nullopt);
        return;
    }
    case Kind::Bool:
        storeValue(key, Value(value.boolValue()));
        break;
    default:
        storeValue(key, value);
        break;
    }
    didChange(key);
}

// Writes only what differs, so that repeated server updates do not announce and save the record
// each time. True means that a differing value was handed to the setter, not that it was accepted:
// setAppType() may still refuse it.
bool VDGame::updateValue(const Value &value, const std::string &key)
{
    // Compared in the form it would be kept in, so that "3600" does not differ from 3600 each time.
    const auto *info = VDGameProperties::find(key);
    const Value kept = info && info->archived && info->kind != VDGameProperties::Kind::Tags
                           ? VDGameStorableValue::storable(*info, value)
                           : value;
    if (valueForKey(key) == kept)
        return false;
    // The value is passed on as given; storeValue() makes the same conversion again.
    setValueForKey(key, value);
    return true;
}

bool VDGame::updateValueForKey(const std::string &key, const VDGame &other)
{
    return updateValue(other.valueForKey(key), key);
}

// Takes over a server answer entry by entry, so one bad entry does not stop the others. "FullSize"
// is found in the table and becomes the integer "fullDownloadEstimate"; "Title" is not, and
// becomes "title" by the first-letter rule.
void VDGame::updateWithXMLRPCDictionary(const Platform::Dictionary &dictionary)
{
    for (const auto &[key, received] : dictionary) {
        const std::string &serverKey = key; // a plain name, so that the lambda below may capture it
        std::string property;
        Value value = received;
        const auto special = std::find_if(std::begin(serverKeys), std::end(serverKeys),
                                          [&](const ServerKey &entry) { return serverKey == entry.serverKey; });
        if (special != std::end(serverKeys)) {
            property = special->property;
            if (special->conversion == ServerKey::AsBool)
                value = Value(received.boolValue());
            else if (special->conversion == ServerKey::AsInteger)
                value = Value(received.integerValue());
        } else {
            property = serverKey;
            if (!property.empty())
                property[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(property[0])));
        }
        // Unknown keys are sorted out here, with a log line only. In setValueForKey() each of them
        // could raise the critical alert, and a server may add keys at any time.
        if (!hasProperty(property)) {
            VDLog(VDLogLevelWarning, "VDGame missing property {}", VDOutside(property));
            continue;
        }
        // Keeps the server from pointing the record at places outside the program's own folders.
        // This has to come before updateValue(), which does not check paths.
        if (VDServerPaths::isPathProperty(property) && !acceptsServerPath(value)) {
            VDLog(VDLogLevelWarning, "VDGame refused server path for {}", property);
            continue;
        }
        updateValue(value, property);
    }
}

bool VDGame::acceptsServerPath(const Value &value)
{
    const auto *path = value.string();
    const auto services = VDGameServices::current();
    // Refused unless it can be checked: without a list of own folders no path passes. A value that
    // is not a text fails too, so the server cannot clear such a property either.
    return path && services->ownFolders && VDServerPaths::isInsideFolders(*path, services->ownFolders());
}

// Brings an account game up to date from its cloud record. Both must have the same product ID, the
// incoming one the cloud tag, and this one the cloud or purchase tag; otherwise nothing is changed
// and false is returned.
bool VDGame::updateWithCloudGame(const VDGame &cloudGame)
{
    const auto services = VDGameServices::current();
    if (productID() != cloudGame.productID() || !cloudGame.isTaggedWithCloud() ||
        !(isTaggedWithCloud() || isTaggedWithPurchase()))
        return false;
    // Nobody signed in counts as the empty name. A record that belongs to another user is left
    // alone, while one without a user is accepted and gets the signed-in user below.
    const std::string signedInUser = services->userID().value_or("");
    if (!userID().empty() && userID() != signedInUser)
        return false;

    const bool wasCloud = isTaggedWithCloud();
    bool preOrderChanged = false;
    bool backOrderChanged = false;
    // Only what the store knows is copied. Status, tags, paths and progress describe this machine
    // and are not in the list.
    for (const char *key : {"title", "categoryName", "boxshot", "boxshot2x", "badge", "manualURL", "orderID",
                            "appType", "isPreOrder", "isBackOrder", "isInstallReady", "steamID", "parentPID",
                            "cpuReq", "cpuArch", "hasWrittenReview"}) {
        const bool changed = updateValueForKey(key, cloudGame);
        if (std::string_view(key) == "isPreOrder")
            preOrderChanged = changed;
        else if (std::string_view(key) == "isBackOrder")
            backOrderChanged = changed;
    }
    if (userID().empty())
        updateValue(Value(signedInUser), "userID");

    // Told only for a record that was in the cloud before, whose pre-order or back-order flag has
    // just changed and which can now be installed. The loop above has already copied the new
    // readiness, so a game that merely changes from one wait to another stays quiet.
    if (wasCloud && (preOrderChanged || backOrderChanged) && isInstallReady() && services->deliverNotification) {
        const std::string format = services->localized("", "“%@” is now available for download!");
        // The incoming record is the one the notification names, as the library expects.
        auto incoming = std::const_pointer_cast<VDGame>(cloudGame.shared_from_this());
        services->deliverNotification(fillPlaceholders(format, {title()}), incoming, "AppNotifyPreOrderReady");
    }
    return true;
}

Platform::Dictionary VDGame::gameAsDictionary() const
{
    Platform::Dictionary dictionary;
    for (const auto &info : VDGameProperties::all()) {
        // The tag list repeats the tags, and a location always reads as null by key, so neither
        // would add anything.
        if (info.kind == Kind::TagList || info.kind == Kind::Location)
            continue;
        const std::string key(info.name);
        // Properties without a value are entered as null, so the result has a key for each
        // property that is not skipped above.
        dictionary[key] = valueForKey(key);
    }
    return dictionary;
}

// ---- Change handling ----------------------------------------------------------------

void VDGame::didChange(const std::string &key)
{
    // While a record is being decoded its values are merely being put back; announcing them would
    // save the record again for each one.
    if (decoding_)
        return;
    announceChange(key);
    if (isPersistedKey(key)) {
        // Sent after any change worth saving, so an observer can watch this one key instead of all
        // of them.
        announceChange("dummy");
        observeOwnChange();
    }
}

// Settles the tags that follow from other properties, "dlc", "cpudisabled" and "keyonly", and then
// saves the record. It uses the silent tag methods because the announcing ones would lead back
// here through didChange().
void VDGame::observeOwnChange()
{
    std::string newParentPID;
    bool cpuTagChanged = false;
    {
        std::lock_guard lock(lock_);
        // A record with no tags at all gets none of the derived ones.
        if (!tags_.empty()) {
            const std::string parent = parentPID();
            if (!isTaggedWithDLC() && !parent.empty()) {
                addTagNoKVO("dlc");
                // Kept only when the tag is newly added, so the parent is reported once and not at
                // every later change.
                newParentPID = parent;
            } else if (isTaggedWithDLC() && parent.empty()) {
                removeTagNoKVO("dlc");
            }

            const bool incompatible = isIncompatibleCPUReqPowerPC() || isIncompatibleCPUArch32Bit();
            if (!isTaggedWithCPUDisabled() && incompatible) {
                addTagNoKVO("cpudisabled");
                cpuTagChanged = true;
            } else if (isTaggedWithCPUDisabled() && !incompatible) {
                removeTagNoKVO("cpudisabled");
                cpuTagChanged = true;
            }

            const bool keyOnly = isStaticNoDownloadAppType();
            if (!isTaggedWithKeyOnly() && keyOnly)
                addTagNoKVO("keyonly");
            else if (isTaggedWithKeyOnly() && !keyOnly)
                removeTagNoKVO("keyonly");
        }
    }
    // Called outside the lock: the game list controller changes another record.
    if (!newParentPID.empty()) {
        if (const auto services = VDGameServices::current(); services->hackSetHasDLCForPID)
            services->hackSetHasDLCForPID(newParentPID);
    }
    if (cpuTagChanged) {
        // Put off to the main queue, as a setter further up may still hold the record's lock. The
        // weak pointer lets the record go away in the meantime.
        Platform::MainQueue::async([weak = weak_from_this()] {
            if (auto self = weak.lock())
                self->announceInvalidation("actionButtonTitle");
        });
    }
    // Comes last, so that the archive holds the derived tags as just settled. Records outside the
    // content array are never saved from here.
    if (isInContentArray())
        encryptAndArchive();
}

void VDGame::setInContentArrayWithNumber(const Value &number)
{
    std::lock_guard lock(lock_);
    inContentArray_ = number.boolValue();
}

// ---- App type -----------------------------------------------------------------------

void VDGame::storeAppType(const Value &appType)
{
    // Before the store, whose change number tells lists to read the record again.
    const auto *text = appType.string();
    const std::u16string units = text ? Platform::Utf16::fromUtf8(*text) : std::u16string();
    // Only a type of exactly one UTF-16 unit has a quick copy: "H" gives u'H', while "II", an
    // empty text or none gives zero. Types must be stored through here, or the quick tests would
    // go on seeing the old one.
    fastAppType_ = units.size() == 1 ? units[0] : u'\0';
    storeValue("appType", appType);
}

// Changes the type under two rules. A ready game does not become one of the kinds without a
// download, "H", "O" or "S". The type being replaced is kept as previousAppType, but only if both
// are non-empty: "I" to "II" keeps "I", while a first type keeps nothing.
void VDGame::setAppType(const Value &newValue)
{
    {
        std::lock_guard lock(lock_);
        const Value current = storedValue("appType");
        const std::string currentText = current.stringValue();
        const std::string newText = newValue.stringValue();
        if (current != newValue) {
            bool refused = false;
            if (!currentText.empty() && !newText.empty()) {
                if (isReady() && (newText == "H" || newText == "O" || newText == "S"))
                    refused = true;
                else if (currentText != newText)
                    storeValue("previousAppType", current);
            }
            if (!refused)
                storeAppType(newValue);
        }
    }
    // Announced like any setter call, so an accepted change saves the record.
    didChange("appType");
}

// ---- Progress -----------------------------------------------------------------------

std::string VDGame::progressText() const
{
    std::lock_guard lock(lock_);
    return progressText_;
}

double VDGame::progressPercentComplete() const
{
    std::lock_guard lock(lock_);
    return progressPercent_;
}

// The text is stored at once, and only its announcement is held back, so readers by call are never
// behind. With the last announcement at 10.00 s, a text at 10.05 s is held and flushed 0.15 s
// later, together with whatever replaced it by then.
void VDGame::setProgressText(const Value &text)
{
    std::lock_guard lock(lock_);
    const bool hasText = !text.isNull();
    const std::string newText = text.stringValue();
    if (hasText == hasProgressText_ && newText == progressText_)
        return;
    progressText_ = newText;
    hasProgressText_ = hasText;
    const double now = VDGameServices::current()->timeSource().monotonicSeconds();
    if (now - progressTextLastKVOTime_ > progressAnnouncementInterval) {
        progressTextLastKVOTime_ = now;
        progressTextHeldBack_ = false;
        // Calls announceChange() and not didChange(), so progress does not save the record several
        // times a second.
        announceChange("progressText");
    } else {
        progressTextHeldBack_ = true;
        scheduleTrailingAnnouncement("progressText",
                                     progressAnnouncementInterval - (now - progressTextLastKVOTime_));
    }
}

void VDGame::setProgressPercentComplete(double percent)
{
    // Must come before the clamp, which would let NaN through; NaN also equals nothing, so the
    // test for an unchanged value would never stop it.
    if (std::isnan(percent))
        return;
    percent = std::clamp(percent, 0.0, 100.0);
    std::lock_guard lock(lock_);
    if (percent == progressPercent_)
        return;
    progressPercent_ = percent;
    const double now = VDGameServices::current()->timeSource().monotonicSeconds();
    // The ends are always announced at once: a bar must never stop short of done.
    if (percent == 0.0 || percent == 100.0 || now - progressPercentLastKVOTime_ > progressAnnouncementInterval) {
        progressPercentLastKVOTime_ = now;
        // A flush may still be queued from an earlier change; with nothing held back it will find
        // no work.
        progressPercentHeldBack_ = false;
        announceChange("progressPercentComplete");
    } else {
        progressPercentHeldBack_ = true;
        scheduleTrailingAnnouncement("progressPercentComplete",
                                     progressAnnouncementInterval - (now - progressPercentLastKVOTime_));
    }
}

// Sees to it that the last of a burst of changes is announced even if no further one follows.
// Called with the record's lock held, which also guards the queued flags.
void VDGame::scheduleTrailingAnnouncement(const std::string &key, double delay)
{
    bool &queued = key == "progressText" ? progressTextFlushQueued_ : progressPercentFlushQueued_;
    // One waiting flush per key is enough, since it announces whatever value is current when it
    // runs.
    if (queued)
        return;
    queued = true;
    Platform::MainQueue::after(std::max(delay, 0.0), [weak = weak_from_this(), key] {
        if (auto self = weak.lock())
            self->flushTrailingAnnouncement(key);
    });
}

// Clears the queued flag before anything else, even with nothing to announce; otherwise no flush
// could be scheduled for this key again.
void VDGame::flushTrailingAnnouncement(const std::string &key)
{
    std::lock_guard lock(lock_);
    const bool text = key == "progressText";
    (text ? progressTextFlushQueued_ : progressPercentFlushQueued_) = false;
    bool &heldBack = text ? progressTextHeldBack_ : progressPercentHeldBack_;
    if (!heldBack)
        return;
    heldBack = false;
    (text ? progressTextLastKVOTime_ : progressPercentLastKVOTime_) =
        VDGameServices::current()->timeSource().monotonicSeconds();
    // The time was set just above, so the next interval is counted from this announcement and not
    // from the change that was held back.
    announceChange(key);
}
