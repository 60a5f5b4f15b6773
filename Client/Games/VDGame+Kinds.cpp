// Game record: product kinds, account and price tests, application location, tags, play
// data display and comparators.

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameChangeJournal.hpp"
#include "Client/Games/VDGameServices.hpp"
#include "Platform/Core/DateFormatter.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <ctime>
#include <filesystem>
#include <glib.h>
#include <mutex>

namespace {

using Platform::Value;
namespace fs = std::filesystem;

// The tags every filter pass asks about, answered from a bit set without the record's lock.
constexpr std::string_view commonTags[] = {"all",         "purchase", "demo",   "hidden", "cloud",   "local",
                                           "cpudisabled", "keyonly",  "linked", "dlc",    "returned"};

// The extension of the last path component of a URL (or plain path), without query.
std::string urlPathExtension(const std::string &url)
{
    // Only the path part is kept: with a scheme present, everything up to the first slash after
    // the host is dropped, and an address with no such slash gives an empty path and so no
    // extension.
    std::string path = url;
    if (auto scheme = path.find("://"); scheme != std::string::npos) {
        auto slash = path.find('/', scheme + 3);
        path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    // The query and fragment go before the name is split, as either may hold dots and slashes:
    // "/docs/guide.pdf?v=1.2" must give "pdf", not "2".
    if (auto end = path.find_first_of("?#"); end != std::string::npos)
        path.resize(end);
    const auto name =
        path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    // A name that only starts with a dot, such as ".htm", counts as having no extension.
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// Compares without regard to case: both texts are case-folded as UTF-8 and the folded bytes
// compared, so the order is that of code points, not of the user's language. The result is reduced
// to -1, 0 or 1. GLib allocates the folded copies, and they are freed here after the comparison
// has read them.
int compareFolded(const std::string &a, const std::string &b)
{
    gchar *fa = g_utf8_casefold(a.c_str(), static_cast<gssize>(a.size()));
    gchar *fb = g_utf8_casefold(b.c_str(), static_cast<gssize>(b.size()));
    const int c = std::string_view(fa).compare(fb);
    g_free(fa);
    g_free(fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Local midnight, 1 January 2000: where games never played sort by date.
double referenceDate()
{
    // Worked out once, at first use. tm_year counts from 1900, so 100 is the year 2000, and the
    // month left at zero is January. The -1 lets mktime find out for itself whether daylight
    // saving time applies.
    static const double seconds = [] {
        std::tm tm{};
        tm.tm_year = 100;
        tm.tm_mday = 1;
        tm.tm_isdst = -1;
        return static_cast<double>(std::mktime(&tm));
    }();
    return seconds;
}

} // namespace

// ---- Kinds --------------------------------------------------------------------------

bool VDGame::isSelfInstaller() const
{
    // The fast type holds a character only for one-letter types, so "II" and "JJ" do not match
    // here; isSelfInstalledGame() tests those on the full text.
    const auto kind = fastAppType();
    return kind == u'I' || kind == u'J';
}

bool VDGame::isSelfInstallerReadyForInstall() const
{
    return isSelfInstaller() && isDownloadFinish();
}

bool VDGame::isSelfInstallerReadyForFind() const
{
    return isSelfInstaller() && isInstallBegin();
}

bool VDGame::isSelfInstalledGame() const
{
    const auto kind = appType();
    return kind == "II" || kind == "JJ";
}

// Marks a self-installer as installed by doubling its letter: "I" becomes "II". A second call does
// nothing, as "II" is not matched. It goes through setAppType(), which also keeps the old letter
// as previousAppType.
void VDGame::changeSelfInstallerAppType()
{
    const auto kind = appType();
    if (kind == "I" || kind == "J")
        setAppType(Value(kind + kind));
}

// The reverse of changeSelfInstallerAppType(): the first letter alone is kept, so "JJ" becomes
// "J". Other types are left as they are.
void VDGame::revertSelfInstallerAppType()
{
    const auto kind = appType();
    if (kind == "II" || kind == "JJ")
        setAppType(Value(kind.substr(0, 1)));
}

// statusDict() calls this while it already holds the record's lock, so the lock has to stay one
// that a thread can take again.
bool VDGame::isStaticNoDownloadAppType() const
{
    std::lock_guard lock(lock_);
    const auto kind = fastAppType();
    return kind == u'H' || kind == u'O' || kind == u'S';
}

bool VDGame::isStaticNoDownloadSteamAppType() const
{
    return fastAppType() == u'S';
}

bool VDGame::isStaticNoDownloadOriginAppType() const
{
    return fastAppType() == u'O';
}

bool VDGame::isStaticNoDownloadExternalServiceAppType() const
{
    const auto kind = fastAppType();
    return kind == u'S' || kind == u'O';
}

// True once setAppType() has replaced one type by another and the record now has the given one.
// That setter notes a previous type only when both old and new are non-empty, so a first type
// never counts as a change.
bool VDGame::appTypeChangedTo(const std::string &kind) const
{
    const auto previous = previousAppType();
    const auto current = appType();
    return !previous.empty() && current == kind && current != previous;
}

bool VDGame::isAccountGame() const
{
    return isTaggedWithCloud() || isTaggedWithPurchase();
}

bool VDGame::isAccountGameReadyForInstall() const
{
    return isAccountGame() && isInstallReady();
}

bool VDGame::isAccountGameNotReadyForInstall() const
{
    return isAccountGame() && !isInstallReady();
}

// A sale price that is empty or exactly "0" means there is no sale: with sale "0" and regular "20"
// the result is "20". The text is compared, not a number.
std::string VDGame::price() const
{
    const auto sale = salePrice();
    return !sale.empty() && sale != "0" ? sale : regularPrice();
}

bool VDGame::hasManual() const
{
    std::lock_guard lock(lock_);
    const auto url = manualURL();
    if (url.empty())
        return false;
    // Only the extension decides; nothing is fetched. The query is ignored, so a manual address
    // may carry parameters.
    const auto extension = urlPathExtension(url);
    return extension == "pdf" || extension == "htm" || extension == "html";
}

// The mere presence of an update version counts; it is not compared with the installed one.
// Whoever finishes an update must therefore clear updateVersionInt, or the update stays on offer.
bool VDGame::isUpdateAvailable() const
{
    return !updateVersionInt().empty();
}

bool VDGame::hasRemovableDownload() const
{
    if (!isReady())
        return false;
    const auto path = downloadPath();
    // The error code form keeps a file system failure from throwing; a path that cannot be
    // examined counts as not there.
    std::error_code error;
    return !path.empty() && fs::exists(path, error);
}

std::string VDGame::lastPlayedAsString() const
{
    const auto date = lastPlayed();
    if (!date)
        return {};
    // Built at first use and shared by later calls, so that showing a long list does not create a
    // formatter for each row.
    static const auto formatter = Platform::DateFormatter::localized(Platform::DateFormatter::Style::Medium,
                                                                     Platform::DateFormatter::Style::None);
    return formatter.stringFromDate(*date);
}

// The requirement picks the label, and the architecture is consulted only for "intel" and "arm64":
// "intel" with "2" gives "x86_64", while "arm64" with anything but "2" falls through to the last
// line.
std::string VDGame::readableArchs() const
{
    const auto req = cpuReq();
    const auto arch = cpuArch();
    if (req == "ppc")
        return "PPC";
    if (req == "intel")
        return arch == "1" ? "i386" : (arch == "2" ? "x86_64" : "Intel ???");
    if (req == "uni")
        return "PPC+Intel";
    if (req == "uni2")
        return "Intel+ARM";
    if (req == "arm64" && arch == "2")
        return "ARM64";
    if (req == "intelx")
        return "Intel X";
    return "Arch ???";
}

bool VDGame::isIncompatibleCPUReqPowerPC() const
{
    // No machine this program runs on is a PowerPC.
    return cpuReq() == "ppc";
}

// The architecture alone is asked, whatever the requirement says. observeOwnChange() joins this
// test with the PowerPC one to decide on the "cpudisabled" tag.
bool VDGame::isIncompatibleCPUArch32Bit() const
{
    return cpuArch() == "1";
}

// ---- Identity -----------------------------------------------------------------------

bool VDGame::isProductID(const std::string &id) const
{
    // The raw value is read so that a missing ID can be told from an empty one: a record without a
    // product ID matches nothing, not even "".
    const Value current = valueForKey("productID");
    return !current.isNull() && current.stringValue() == id;
}

// Two records that both lack a product ID, as local games do when created, are not the same
// product; without the null test they would compare equal.
bool VDGame::sameProductID(const VDGame &other) const
{
    const Value mine = valueForKey("productID");
    return !mine.isNull() && mine == other.valueForKey("productID");
}

std::string VDGame::titleAsFileName() const
{
    // The characters are removed, not replaced: "A: B/C?" becomes "A BC". All of them are ASCII,
    // so multi-byte UTF-8 letters stay whole. A title made up of nothing else gives an empty name,
    // which callers must expect.
    std::string name = title();
    std::erase_if(name,
                  [](char c) { return std::string_view(":/\\?%*|\"<>").find(c) != std::string_view::npos; });
    return name;
}

// Finds the icon file named by the installed application's Info.plist. It gives nothing unless the
// game is ready, the plist can be read and the icon is a regular file directly inside the bundle's
// Resources folder.
std::optional<std::string> VDGame::pathToIcon() const
{
    if (!isReady() || appPath().empty())
        return std::nullopt;
    const fs::path contents = fs::path(appPath()) / "Contents";
    auto info = Platform::PropertyList::readFile(contents / "Info.plist");
    if (!info)
        return std::nullopt;
    const auto *iconName = (*info)["CFBundleIconFile"].string();
    // The name comes from the game: one plain file name, found in the bundle's Resources.
    if (!iconName || iconName->empty() || *iconName == "." || *iconName == ".." ||
        iconName->find('/') != std::string::npos || iconName->find('\0') != std::string::npos)
        return std::nullopt;
    const fs::path resources = contents / "Resources";
    fs::path icon = resources / *iconName;
    std::error_code error;
    // The key may leave out the extension: "Game" is used as it is if such a file exists, else
    // "Game.icns" is tried. A name that already has an extension is never lengthened.
    if (!icon.has_extension() && !fs::exists(icon, error))
        icon += ".icns";
    if (!fs::is_regular_file(icon, error))
        return std::nullopt;
    // A link in the bundle must not lead the copy to a file elsewhere.
    const auto realIcon = fs::canonical(icon, error);
    // Skipped after a failure, because a successful second call would clear the error that the
    // next test relies on. Both sides are resolved, so links in the path above the bundle do not
    // make the comparison fail.
    const auto realResources = error ? fs::path() : fs::canonical(resources, error);
    if (error || realIcon.parent_path() != realResources)
        return std::nullopt;
    return icon.string();
}

// ---- Application location -----------------------------------------------------------

std::optional<Platform::Data> VDGame::appBookmark() const
{
    const Value bookmark = storedValue("appBookmark");
    if (const auto *data = bookmark.data())
        return *data;
    return std::nullopt;
}

// Turns the stored bookmark into the application's current path. A stale bookmark is renewed, and
// the new bookmark, path and possibly folder are written to the record; this is why the method is
// not const. Nothing is returned when there is no bookmark, no bookmark facility or no way to
// resolve it.
std::optional<std::string> VDGame::resolveBookmarkAndAppPath()
{
    const auto bookmark = appBookmark();
    if (!bookmark)
        return std::nullopt;
    const auto bookmarks = VDGameServices::current()->bookmarks;
    if (!bookmarks)
        return std::nullopt;
    auto resolved = bookmarks->resolveBookmark(*bookmark);
    if (!resolved) {
        VDLog(VDLogLevelError, "resolveBookmark error 2 {}", resolved.error().localizedDescription());
        // The bookmark is dropped but appPath is left alone, so appURL() can still fall back to
        // the plain path and later calls do not fail here again.
        setAppBookmark(Value());
        return std::nullopt;
    }
    if (!resolved->isStale)
        return resolved->path;
    auto renewed = bookmarks->bookmarkForPath(resolved->path);
    if (!renewed) {
        VDLog(VDLogLevelError, "resolveBookmark error 1 {}", renewed.error().localizedDescription());
        // The path is good even though the renewal failed. Nothing is stored, so the next call
        // finds the same stale bookmark and tries again.
        return resolved->path;
    }
    setAppBookmark(Value(*renewed));
    setAppPath(Value(resolved->path));
    if (!folderPath().empty()) {
        // The game's own folder moved under the same name: follow it, but never adopt the
        // install folder or its "Games"/"Demos" as the game's folder.
        const fs::path parent = fs::path(resolved->path).parent_path();
        // Names are compared without regard to case: with folder "/a/Foo" and the application now
        // at "/b/foo/Foo.app", the parent's name "foo" matches and the folder becomes "/b/foo".
        // With the application in "/b/Games", the folder is left unchanged even if it was itself
        // called "Games".
        const std::string parentName = parent.filename().string();
        const std::string folderName = fs::path(folderPath()).filename().string();
        if (!CStrings::isInStringArrayIgnoringCase(parentName,
                                                   {"Demos", "Games", "Orvelle", "Applications"}) &&
            CStrings::isEqualToStringIgnoringCase(parentName, folderName))
            setFolderPath(Value(parent.string()));
    }
    return resolved->path;
}

// The bookmark wins, as it can follow an application that has moved; the stored path is used only
// when the bookmark gives nothing.
std::optional<std::string> VDGame::appURL()
{
    if (auto resolved = resolveBookmarkAndAppPath())
        return resolved;
    const auto path = appPath();
    return path.empty() ? std::nullopt : std::optional<std::string>(path);
}

// No path, or an empty one, clears bookmark and path together. Otherwise the path is stored
// whether or not a bookmark could be made, so a record without a bookmark still has a location for
// appURL() to return.
void VDGame::setBookmarkAndAppPathWithURL(const std::optional<std::string> &path)
{
    if (!path || path->empty()) {
        setAppBookmark(Value());
        setAppPath(Value());
        return;
    }
    const auto bookmarks = VDGameServices::current()->bookmarks;
    auto bookmark = bookmarks ? bookmarks->bookmarkForPath(*path)
                              : Platform::Result<Platform::Data>(
                                    Platform::Error{"VDGame", 1, "No bookmark facility is installed.", {}});
    if (bookmark)
        setAppBookmark(Value(*bookmark));
    else
        VDLog(VDLogLevelError, "setBookmark error {}", bookmark.error().localizedDescription());
    setAppPath(Value(*path));
}

void VDGame::transitionFromAppPathToAppBookmark()
{
    // Only records with a path and no bookmark are touched, so this can be run again over the same
    // records.
    if (!appBookmark() && !appPath().empty())
        setBookmarkAndAppPathWithURL(appPath());
}

// ---- Tags ---------------------------------------------------------------------------
// The tag dictionary is changed by derivations on worker threads: every access holds the
// record's lock. Announcements are made after it is released.

Platform::Dictionary VDGame::categoryTags() const
{
    std::lock_guard lock(lock_);
    return tags_;
}

std::vector<std::string> VDGame::categoryTagsAllKeys() const
{
    // The keys are copied out under the lock, so callers may change the tags while they walk the
    // result, as validateCustomTags() does.
    std::lock_guard lock(lock_);
    std::vector<std::string> keys;
    for (const auto &[tag, index] : tags_)
        keys.push_back(tag);
    return keys;
}

std::uint32_t VDGame::commonTagBit(std::string_view tag)
{
    // Length and first letter settle almost every mismatch without a call to memcmp.
    if (tag.empty())
        return 0;
    // The place in the table is the bit: "all" is bit 0, and "dlc", the tenth entry, is bit 9 or
    // 512. The first-letter test relies on the empty tag having been turned away above.
    for (std::size_t i = 0; i < std::size(commonTags); ++i)
        if (commonTags[i].size() == tag.size() && commonTags[i][0] == tag[0] && commonTags[i] == tag)
            return std::uint32_t(1) << i;
    return 0;
}

// Gives a bit to tags outside the common table, shared by all records for as long as the program
// runs. With assign false it only looks up, and zero means that the caller must search the
// dictionary instead.
std::uint32_t VDGame::namedTagBit(std::string_view tag, bool assign)
{
    // A record computes its bits as its tags change, assigning any it holds: a tag with a bit
    // has it in every record that holds it. Once the bits run out, later tags go without.
    constexpr std::size_t firstBit = std::size(commonTags);
    constexpr std::size_t capacity = 32 - firstBit;
    static std::array<std::string, capacity> names;
    static std::atomic<std::size_t> assigned{0};
    static std::mutex assigning;
    const auto find = [&](std::size_t count) -> std::uint32_t {
        for (std::size_t i = 0; i < count; ++i)
            if (names[i] == tag)
                return std::uint32_t(1) << (firstBit + i);
        return 0;
    };
    // A common tag must not get a second bit here, or isTaggedWith() and tagsDidChange() would no
    // longer agree on one.
    if (tag.empty() || commonTagBit(tag))
        return 0;
    // Read without the mutex: the acquire pairs with the release below, so every name under the
    // count is complete, and a name once published is never rewritten.
    if (const std::uint32_t bit = find(assigned.load(std::memory_order_acquire)); bit || !assign)
        return bit;
    std::lock_guard lock(assigning);
    const std::size_t count = assigned.load(std::memory_order_relaxed);
    // Searched again under the mutex, since another thread may have given this very tag a bit
    // after the first look. Without this, one tag could end up with two bits.
    if (const std::uint32_t bit = find(count); bit || count == capacity)
        return bit;
    names[count] = std::string(tag);
    // The count is raised only after the name is in place; the other way round, a reader without
    // the mutex could look at a half-written string.
    assigned.store(count + 1, std::memory_order_release);
    return std::uint32_t(1) << (firstBit + count);
}

// Has to run after every change of tags_, with the record's lock held. It rebuilds the bit set
// from nothing, so removed tags lose their bits too; a forgotten call would leave isTaggedWith()
// answering from the old tags.
void VDGame::tagsDidChange()
{
    std::uint32_t bits = 0;
    for (const auto &[tag, index] : tags_) {
        const std::uint32_t common = commonTagBit(tag);
        bits |= common ? common : namedTagBit(tag, true);
    }
    commonTagBits_ = bits;
    // Raised after the bits are stored, so that whoever notices the new number also finds the new
    // tags.
    ++revision_;
    if (!decoding_)
        VDGameChangeJournal::noteChange(*this);
}

bool VDGame::isTaggedWith(const std::string &tag) const
{
    // A tag that has a bit is answered from the atomic set without locking. Zero means the tag has
    // none, because no record has held it yet or the bits ran out, and only then is the dictionary
    // searched.
    if (const std::uint32_t bit = commonTagBit(tag) | namedTagBit(tag))
        return (commonTagBits_.load() & bit) != 0;
    std::lock_guard lock(lock_);
    return tags_.count(tag) != 0;
}

bool VDGame::isTaggedWithCustom(const std::string &tag) const
{
    return tag.starts_with("custom") && isTaggedWith(tag);
}

bool VDGame::isTaggedWithItemInArray(const std::vector<std::string> &tags) const
{
    // An empty list gives false.
    return std::any_of(tags.begin(), tags.end(), [&](const std::string &tag) { return isTaggedWith(tag); });
}

bool VDGame::isLinkedLocal() const
{
    return isTaggedWithLocal() && !localCloudLinkedProductID().empty();
}

// Adds the tag without announcing it; the caller sees to that. observeOwnChange() depends on this,
// since an announcement from there would start it again. A tag already present keeps its index,
// and a new one gets -1 until setIndexForTag() sets another.
void VDGame::addTagNoKVO(const std::string &tag)
{
    std::lock_guard lock(lock_);
    if (tags_.try_emplace(tag, Value(std::int64_t(-1))).second)
        tagsDidChange();
}

void VDGame::addTag(const std::string &tag)
{
    {
        std::lock_guard lock(lock_);
        // A tag already there ends the call with no announcement, and so with no saving of the
        // record.
        if (tags_.count(tag))
            return;
        tags_.emplace(tag, Value(std::int64_t(-1)));
        tagsDidChange();
    }
    didChange("categoryTagsAllKeys");
}

void VDGame::setIndexForTag(std::int64_t index, const std::string &tag)
{
    {
        std::lock_guard lock(lock_);
        // Also adds the tag if the record does not have it yet, so giving an index is a way of
        // tagging.
        tags_[tag] = Value(index);
        tagsDidChange();
    }
    didChange("categoryTagsAllKeys");
}

void VDGame::removeTagNoKVO(const std::string &tag)
{
    std::lock_guard lock(lock_);
    if (tags_.erase(tag))
        tagsDidChange();
}

// Announces even if the tag was not there, unlike addTag().
void VDGame::removeTag(const std::string &tag)
{
    removeTagNoKVO(tag);
    didChange("categoryTagsAllKeys");
}

void VDGame::removeCustomTag(const std::string &tag)
{
    if (tag.starts_with("custom"))
        removeTag(tag);
}

// Removes the custom tags that are not in the given list; an empty list removes them all. Tags
// without the "custom" prefix are not touched. Each removal is announced by itself.
void VDGame::validateCustomTags(const std::vector<std::string> &customTags)
{
    for (const auto &tag : categoryTagsAllKeys())
        if (tag.starts_with("custom") &&
            std::find(customTags.begin(), customTags.end(), tag) == customTags.end())
            removeCustomTag(tag);
}

void VDGame::addDLCTagIfNeeded()
{
    const auto parent = parentPID();
    if (isTaggedWithDLC() || parent.empty())
        return;
    // The tag is set before addTag() announces, so the observeOwnChange() that this sets off finds
    // it in place and does not report the parent a second time.
    addTag("dlc");
    if (const auto services = VDGameServices::current(); services->hackSetHasDLCForPID)
        services->hackSetHasDLCForPID(parent);
}

void VDGame::obliterateSubscription()
{
    setWasSubscribed(false);
    removeTag("subscription");
}

// ---- Comparators --------------------------------------------------------------------

int VDGame::titleComparator(const VDGame &other) const
{
    return compareFolded(title(), other.title());
}

int VDGame::categoryComparator(const VDGame &other) const
{
    return compareFolded(categoryName(), other.categoryName());
}

int VDGame::lastPlayedComparator(const VDGame &other) const
{
    // A game never played counts as played on 1 January 2000: it sorts before one played in 2010,
    // and two such games compare as equal.
    const double mine = lastPlayed() ? lastPlayed()->secondsSince1970 : referenceDate();
    const double theirs = other.lastPlayed() ? other.lastPlayed()->secondsSince1970 : referenceDate();
    return mine < theirs ? -1 : (mine > theirs ? 1 : 0);
}
