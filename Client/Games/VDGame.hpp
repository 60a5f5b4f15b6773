#pragma once
// The record of one game or demo of the user's library: store data, install state, user
// data (tags, play time) and the transient row state the library views show.
//
// Properties are named; every change is announced to observers (ObservableObject) on the
// thread that made it. Setters announce every call; server updates go through updateValue,
// which announces only real changes. A change of a persisted property re-derives the tags
// "dlc", "cpudisabled" and "keyonly" and, for a record in the game list, saves it (only for
// changes made on the main thread). Derived view values (row state) are computed by their
// getters; "Invalidated" announcements tell bound views to read them again.
//
// Progress is on one scale for the whole program: percent, 0 to 100. 0 and 100 are always
// announced at once; values between are announced at most every 0.2 s, and a value held
// back is announced by a trailing announcement on the main thread, so no bar is left stale.
//
// Threads: one recursive lock per record guards status and its hash, the app type, the tag
// dictionary, the progress fields and the derived row state. Plain object properties are
// atomic on their own (a leaf lock that never calls out).
//
// The record is also the install and download managers' game (VDGameSeams): a
// std::shared_ptr<VDGame> converts to std::shared_ptr<VDInstallGame> and to
// std::shared_ptr<Downloads::DownloadableGame> as the same object.

#include "Client/Games/VDGameSeams.hpp"
#include "Client/Games/VDGameSort.hpp"
#include "Client/Games/VDGameStatus.hpp"
#include "Client/Games/VDStatusTable.hpp"

#include "Platform/Core/ObservableObject.hpp"
#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Storage/KeyedArchive.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// Errors of reading an archive file. Unreadable means the file could not be read (I/O,
// permissions) and may be fine: keep it. Every other code proved the file is no record.
namespace VDGameArchiveError {
inline const std::string domain = "VDGame";
enum Code : std::int64_t {
    NotAnArchiveFile = 1, // not named *.ovlgame
    Unreadable = 2,       // the file could not be read
    BadContainer = 3,     // too short, or the check block does not match the passphrase
    Undecodable = 4,      // the payload is not a keyed archive of a record
    RejectedVersion = 5,  // "ObjectVersion" missing or below 2; the file's deletion is queued
};
bool isUnreadable(const Platform::Error &error);
} // namespace VDGameArchiveError

namespace Platform {
class Image;
using ImageRef = std::shared_ptr<const Image>;
struct ImageDownloadReceipt;
struct HttpRequest;
struct HttpResponse;
} // namespace Platform

// The two picture families of a record: the box-shot (cover art) and the badge.
enum class VDArtFamily { Boxshot, Badge };

class VDGame : public Platform::ObservableObject,
               public VDGameSeams,
               public std::enable_shared_from_this<VDGame> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static constexpr const char *archiveExtension = "ovlgame";
    static constexpr std::int64_t currentObjectVersion = 3;

    explicit VDGame(Passkey);
    ~VDGame() override;

    // Constructors. Every record gets a new GUID from the library manager.
    static std::shared_ptr<VDGame> create();
    static std::shared_ptr<VDGame> createAsLocal(const std::string &appPath, const std::string &title,
                                                 const std::string &category);
    static std::shared_ptr<VDGame> createWithProductID(const std::string &productID, const std::string &title,
                                                       bool isDemo, const std::string &appType,
                                                       const std::string &boxshot, const std::string &boxshot2x,
                                                       const std::string &badge, const std::string &cpuReq,
                                                       const std::string &cpuArch);
    static std::shared_ptr<VDGame> createWithXMLRPCDictionary(const Platform::Dictionary &dictionary);
    // A new record (new GUID first) given every value of this one; containers are copied,
    // never shared, so editing one record leaves the other alone.
    std::shared_ptr<VDGame> copy() const;

    // ---- Keyed access -------------------------------------------------------------------
    static bool hasProperty(const std::string &key);
    static const std::vector<std::string> &propertyNames();  // declaration order
    static const std::vector<std::string> &archivedKeys();   // the 52 keys of the archive
    static const std::vector<std::string> &persistedKeys();  // archived + categoryTagsAllKeys
    static bool isPersistedKey(const std::string &key);

    // Null for nil. Derived values are computed.
    Platform::Value valueForKey(const std::string &key) const;
    // Sets through the property's setter and announces; an unknown key is logged, shown to
    // the user as a conversion problem, and dropped.
    void setValueForKey(const std::string &key, const Platform::Value &value);
    // Sets and announces only when the value differs; answers whether it did.
    bool updateValue(const Platform::Value &value, const std::string &key);
    bool updateValueForKey(const std::string &key, const VDGame &other);
    // Paths (application, folder, disk image) are taken only inside the program's folders.
    void updateWithXMLRPCDictionary(const Platform::Dictionary &dictionary);
    bool updateWithCloudGame(const VDGame &cloudGame);
    // Every property but categoryTagsAllKeys and appURL; nil as a null Value.
    Platform::Dictionary gameAsDictionary() const;

#define VD_STRING(name, setter)                                                                                      \
    std::string name() const { return stringForKey(#name); }                                                         \
    void setter(const Platform::Value &value) { setValueForKey(#name, value); }
#define VD_STRING_RO(name)                                                                                           \
    std::string name() const { return stringForKey(#name); }
#define VD_BOOL(name, setter)                                                                                        \
    bool name() const { return boolForKey(#name); }                                                                  \
    void setter(bool value) { setValueForKey(#name, Platform::Value(value)); }
#define VD_BOOL_RO(name)                                                                                             \
    bool name() const { return boolForKey(#name); }

    // Identity and store data.
    VD_STRING(GUID, setGUID)
    VD_STRING(productID, setProductID)
    VD_STRING(title, setTitle)
    VD_STRING_RO(installDir)
    VD_STRING_RO(searchBundleID)
    VD_STRING_RO(steamID)
    VD_STRING(boxshot, setBoxshot)
    VD_STRING(boxshot2x, setBoxshot2x)
    VD_STRING(badge, setBadge)
    VD_STRING(versionInt, setVersionInt)
    VD_STRING(versionString, setVersionString)
    VD_BOOL_RO(isSelfUpdating)
    VD_BOOL_RO(isMultipleBinary)
    VD_STRING(categoryName, setCategoryName)
    VD_STRING(cpuReq, setCpuReq)
    VD_STRING(cpuArch, setCpuArch)
    VD_STRING(appArchs, setAppArchs)
    VD_STRING_RO(manualURL)
    VD_STRING(userID, setUserID)
    VD_STRING_RO(orderID)
    VD_STRING_RO(publisherID)
    VD_STRING_RO(regularPrice)
    VD_STRING_RO(salePrice)
    VD_BOOL_RO(isPreOrder)
    VD_BOOL_RO(isBackOrder)
    VD_BOOL(isInstallReady, setIsInstallReady)
    VD_BOOL(hasDLC, setHasDLC)
    VD_STRING_RO(parentPID)
    VD_BOOL(hasWrittenReview, setHasWrittenReview)
    Platform::Value demoDownloadEstimate() const { return valueForKey("demoDownloadEstimate"); }
    Platform::Value fullDownloadEstimate() const { return valueForKey("fullDownloadEstimate"); }

    // Install state.
    VD_STRING(previousAppType, setPreviousAppType)
    VD_STRING(appPath, setAppPath)
    VD_STRING(folderPath, setFolderPath)
    VD_STRING(downloadPath, setDownloadPath)
    VD_STRING(bundleID, setBundleID)
    VD_STRING(md5Checksum, setMd5Checksum)
    VD_STRING(mountPoint, setMountPoint)
    VD_STRING(localGameIcon, setLocalGameIcon)
    VD_STRING(localCloudLinkedProductID, setLocalCloudLinkedProductID)
    VD_STRING(updateVersionInt, setUpdateVersionInt)
    VD_STRING(updateVersionString, setUpdateVersionString)
    VD_BOOL(isPurchasedDemo, setIsPurchasedDemo)
    std::optional<Platform::Data> appBookmark() const;
    void setAppBookmark(const Platform::Value &bookmark) { setValueForKey("appBookmark", bookmark); }
    Platform::Value multipleBinaryArray() const { return valueForKey("multipleBinaryArray"); }
    void setMultipleBinaryArray(const Platform::Value &array) { setValueForKey("multipleBinaryArray", array); }
    Platform::Value allocatedSizeOnDisk() const { return valueForKey("allocatedSizeOnDisk"); }
    void setAllocatedSizeOnDisk(const Platform::Value &size) { setValueForKey("allocatedSizeOnDisk", size); }

    // User data.
    std::optional<Platform::Date> lastPlayed() const { return valueForKey("lastPlayed").date(); }
    void setLastPlayed(const Platform::Value &date) { setValueForKey("lastPlayed", date); }
    Platform::Value totalTimePlayed() const { return valueForKey("totalTimePlayed"); }
    void setTotalTimePlayed(const Platform::Value &seconds) { setValueForKey("totalTimePlayed", seconds); }
    VD_BOOL(hasPromptedForReview, setHasPromptedForReview)
    VD_BOOL(wasSubscribed, setWasSubscribed)

#undef VD_STRING
#undef VD_STRING_RO
#undef VD_BOOL
#undef VD_BOOL_RO

    // ---- App type and kinds -----------------------------------------------------------
    std::string appType() const { return stringForKey("appType"); }
    // Refuses a key-only kind ("H", "O", "S") for a ready game; keeps previousAppType.
    void setAppType(const Platform::Value &appType);
    char16_t fastAppType() const { return fastAppType_.load(); }
    bool isSelfInstaller() const;
    bool isSelfInstallerReadyForInstall() const;
    bool isSelfInstallerReadyForFind() const;
    bool isSelfInstalledGame() const;
    void changeSelfInstallerAppType();
    void revertSelfInstallerAppType();
    bool isStaticNoDownloadAppType() const;
    bool isStaticNoDownloadSteamAppType() const;
    bool isStaticNoDownloadOriginAppType() const;
    bool isStaticNoDownloadExternalServiceAppType() const;
    bool appTypeChangedTo(const std::string &appType) const;

    bool isAccountGame() const;
    bool isAccountGameReadyForInstall() const;
    bool isAccountGameNotReadyForInstall() const;
    std::string price() const;
    bool hasManual() const;
    bool isUpdateAvailable() const;
    bool hasRemovableDownload() const;
    // The entry's rank for sorting by action; 0 before the status table exists.
    int action() const;
    std::string lastPlayedAsString() const;
    std::string readableArchs() const;
    bool isIncompatibleCPUReqPowerPC() const;
    bool isIncompatibleCPUArch32Bit() const;

    // ---- Identity ---------------------------------------------------------------------
    bool isProductID(const std::string &productID) const;
    bool sameProductID(const VDGame &other) const;
    std::string titleAsFileName() const;
    std::optional<std::string> pathToIcon() const;

    // ---- Application location (file identity bookmark with the path beside it) -------
    std::optional<std::string> appURL();
    void setAppURL(const std::optional<std::string> &path) { setBookmarkAndAppPathWithURL(path); }
    void setBookmarkAndAppPathWithURL(const std::optional<std::string> &path);
    std::optional<std::string> resolveBookmarkAndAppPath();
    void transitionFromAppPathToAppBookmark();

    // ---- Tags ------------------------------------------------------------------------
    Platform::Dictionary categoryTags() const;
    void setCategoryTags(const Platform::Dictionary &tags) { setValueForKey("categoryTags", Platform::Value(tags)); }
    std::vector<std::string> categoryTagsAllKeys() const;
    void addTag(const std::string &tag);
    void addTagNoKVO(const std::string &tag);
    void setIndexForTag(std::int64_t index, const std::string &tag);
    void removeTag(const std::string &tag);
    void removeTagNoKVO(const std::string &tag);
    void removeCustomTag(const std::string &tag);
    void validateCustomTags(const std::vector<std::string> &customTags);
    void addDLCTagIfNeeded();
    bool isTaggedWith(const std::string &tag) const;
    // The tags every filter asks about, one bit each; 0 for any other tag.
    static std::uint32_t commonTagBit(std::string_view tag);
    // Any other tag a record was given (a person's own categories), in the bits the common ones
    // leave, first come first served for the life of the process; 0 for one without a bit.
    // `assign` gives a tag without one the next bit left.
    static std::uint32_t namedTagBit(std::string_view tag, bool assign = false);
    // The bits of the common tags and the named ones the record holds.
    std::uint32_t commonTagBits() const { return commonTagBits_.load(); }
    bool isTaggedWithCustom(const std::string &tag) const;
    bool isTaggedWithItemInArray(const std::vector<std::string> &tags) const;
    bool isTaggedWithDemo() const { return isTaggedWith("demo"); }
    bool isTaggedWithPurchase() const { return isTaggedWith("purchase"); }
    bool isTaggedWithCloud() const { return isTaggedWith("cloud"); }
    bool isTaggedWithLocal() const { return isTaggedWith("local"); }
    bool isTaggedWithDLC() const { return isTaggedWith("dlc"); }
    bool isTaggedWithCPUDisabled() const { return isTaggedWith("cpudisabled"); }
    bool isTaggedWithKeyOnly() const { return isTaggedWith("keyonly"); }
    bool isTaggedWithReturned() const { return isTaggedWith("returned"); }
    bool isTaggedWithHidden() const { return isTaggedWith("hidden"); }
    bool isTaggedWithSubscription() const { return false; }
    bool isLocalGame() const { return isTaggedWith("local"); }
    bool isLinkedLocal() const;

    // Subscriptions are gone; these keep old records working.
    bool hasSubscriptionData() const { return false; }
    bool hasPlayableSubscriptionData() const { return false; }
    bool isSubscriptionReadyForInstall() const { return false; }
    void removeSubscriptionData() {}
    void obliterateSubscription();

    // ---- Comparators (-1, 0, 1) --------------------------------------------------------
    int titleComparator(const VDGame &other) const;
    int inverseTitleComparator(const VDGame &other) const { return other.titleComparator(*this); }
    int categoryComparator(const VDGame &other) const;
    int inverseCategoryComparator(const VDGame &other) const { return other.categoryComparator(*this); }
    // A game never played counts as played at local midnight, 1 January 2000.
    int lastPlayedComparator(const VDGame &other) const;
    int inverseLastPlayedComparator(const VDGame &other) const { return other.lastPlayedComparator(*this); }

    // ---- Sort keys: the value to sort by paired with the title, made afresh per read ----
    // Moves with every change of a stored value or a tag, so that values derived from them
    // (the game list's sort keys) can be kept until it moves.
    std::uint64_t revision() const { return revision_.load(std::memory_order_acquire); }
    // Has the processor fetch the revision's memory now, ahead of a pass over many records
    // that reads it: their memory is scattered, and each read waiting its turn would stall.
    void prefetchRevision() const { __builtin_prefetch(&revision_); }
    VDGameSort gameSortByCategoryTags() const { return VDGameSort(Platform::Value(categoryTags()), title()); }
    VDGameSort gameSortByLastPlayed() const { return VDGameSort(valueForKey("lastPlayed"), title()); }
    VDGameSort gameSortByCategoryName() const { return VDGameSort(valueForKey("categoryName"), title()); }
    VDGameSort gameSortByAction() const { return VDGameSort(Platform::Value(std::int64_t(action())), title()); }

    // ---- Box-shot and badge images (VDGame+Images.cpp) --------------------------------
    // request: nullptr when there was none; response: nullptr when the image came from
    // the cache.
    using ImageSuccess = std::function<void(const Platform::HttpRequest *request,
                                            const Platform::HttpResponse *response, const Platform::ImageRef &image)>;
    using ImageFailure = std::function<void(const Platform::HttpRequest *request,
                                            const Platform::HttpResponse *response, const Platform::Error &error)>;
    using ImageReceipt = std::shared_ptr<Platform::ImageDownloadReceipt>;

    // View-facing pictures, computed under the record's lock; may start a download and
    // answer nullptr meanwhile. The composed ones are drawn when they are rendered.
    Platform::ImageRef boxshotImage();
    Platform::ImageRef boxshotImageWithBadge();
    Platform::ImageRef badgeImage();
    Platform::ImageRef badgeImageWithBadge();
    // The value is not kept: setting tells bound views to read the property again.
    void setBoxshotImage(const Platform::ImageRef &) { announceInvalidation("boxshotImage"); }
    void setBoxshotImageWithBadge(const Platform::ImageRef &) { announceInvalidation("boxshotImageWithBadge"); }
    void setBadgeImage(const Platform::ImageRef &) { announceInvalidation("badgeImage"); }
    void setBadgeImageWithBadge(const Platform::ImageRef &) { announceInvalidation("badgeImageWithBadge"); }

    Platform::ImageRef boxshotColor() const;
    Platform::ImageRef boxshotMonochrome() const;
    Platform::ImageRef badgeColor() const;
    Platform::ImageRef badgeMonochrome() const;
    ImageReceipt activeImageDownloadReceipt() const;
    ImageReceipt activeBadgeDownloadReceipt() const;

    Platform::ImageRef internal_boxshotImage() { return internalImage(VDArtFamily::Boxshot); }
    Platform::ImageRef internal_badgeImage() { return internalImage(VDArtFamily::Badge); }
    Platform::ImageRef internal_boxshotImageWithBadge() { return internalImageWithBadge(VDArtFamily::Boxshot); }
    Platform::ImageRef internal_badgeImageWithBadge() { return internalImageWithBadge(VDArtFamily::Badge); }
    Platform::ImageRef createBoxshotMonochrome() { return createMonochrome(VDArtFamily::Boxshot); }
    Platform::ImageRef createBadgeMonochrome() { return createMonochrome(VDArtFamily::Badge); }
    void createBoxshotColorFromAppIcon() { createColorFromAppIcon(VDArtFamily::Boxshot); }
    void createBadgeColorFromAppIcon() { createColorFromAppIcon(VDArtFamily::Badge); }
    void downloadBoxshotColor(ImageSuccess success = {}, ImageFailure failure = {});
    void downloadBadgeColor(ImageSuccess success = {}, ImageFailure failure = {});
    void setImageWithURLRequest(const Platform::HttpRequest &request, const Platform::ImageRef &placeholder,
                                ImageSuccess success, ImageFailure failure);
    void setBadgeWithURLRequest(const Platform::HttpRequest &request, const Platform::ImageRef &placeholder,
                                ImageSuccess success, ImageFailure failure);
    void setBoxshotColorAndTriggerKVO(const Platform::ImageRef &image) { setColorAndTriggerKVO(VDArtFamily::Boxshot, image); }
    void setBadgeColorAndTriggerKVO(const Platform::ImageRef &image) { setColorAndTriggerKVO(VDArtFamily::Badge, image); }
    void cancelImageDownloadTask() { cancelDownloadTask(VDArtFamily::Boxshot); }
    void cancelBadgeDownloadTask() { cancelDownloadTask(VDArtFamily::Badge); }
    void clearActiveDownloadInformation() { clearActiveDownload(VDArtFamily::Boxshot); }
    void clearActiveBadgeDownloadInformation() { clearActiveDownload(VDArtFamily::Badge); }
    bool isActiveTaskURLEqualToURLRequest(const Platform::HttpRequest &request) const;
    bool isActiveBadgeTaskURLEqualToURLRequest(const Platform::HttpRequest &request) const;
    void clearBadgeImages();

    // The box-shot of a name (a file of the store's image folder or a full URL) for the
    // block, which runs on the main thread; every call has a fetch of its own, sharing the
    // downloader's cache and transfers. An empty name answers the missing placeholder at
    // once. The receipt cancels the call's fetch; nullptr for an empty name.
    static ImageReceipt downloadBoxshotImageForName(const std::string &name, ImageSuccess success);
    // Main thread: boxshotImage for a caller that shows it once (an alert's icon, a sheet's):
    // `done` gets it now, or once the fetch it starts or joins has ended (nullptr when there
    // is none). Only the rows near a view hold their pictures; any other may be fetched.
    // Now: the picture is about to show, and its fetch starts at once. Ahead: it is for later,
    // and its fetch waits behind those of pictures shown.
    enum class Need { Now, Ahead };
    void boxshotImageWhenFetched(std::function<void(const Platform::ImageRef &)> done, Need need = Need::Now);
    // Main thread: a view starts or stops showing the family's picture (as many stops as
    // starts). While one shows it the record keeps it (VDKeptGamePictures); once none does, a
    // fetch still running for it is given up: a scroll passes thousands of rows, whose fetches
    // would run long after it.
    void setPictureShown(VDArtFamily family, bool shown);
    // Main thread, for the bound on fetched pictures (VDKeptGamePictures): forgets the family's
    // picture and its grey version while the picture is still that one. Views showing it keep
    // it; the next read fetches it again.
    void letGoOfPicture(VDArtFamily family, const Platform::ImageRef &picture);

    // ---- Status ----------------------------------------------------------------------
    std::string status() const { return stringForKey("status"); }
    // Posts "VDGameReady" / "VDDemoReady" on this thread, under the record's lock, when a
    // record that had a status becomes ready, unless it is ready again as what it was before
    // (a reinstall or an update of the same game or demo is no new arrival).
    void setStatus(const Platform::Value &status);
    // No announcement, notification or save.
    void removeStatus();
    std::uint64_t fastStatus() const { return fastStatus_.load(); }
    bool isStatusNil() const { return fastStatus() == 0; }
    bool isStatusPrimordial() const { return is(VDGameStatus::Primordial); }
    bool isDownloadInitialized() const { return is(VDGameStatus::DownloadInitialized); }
    bool isDownloadHandshake() const { return is(VDGameStatus::DownloadHandshake); }
    bool isDownloadStart() const { return is(VDGameStatus::DownloadStart); }
    bool isDownloadStop() const { return is(VDGameStatus::DownloadStop); }
    bool isDownloadVerify() const { return is(VDGameStatus::DownloadVerify); }
    bool isDownloadFinish() const { return is(VDGameStatus::DownloadFinish); }
    bool isDownloadFail() const { return is(VDGameStatus::DownloadFail); }
    bool isDownloading() const;
    bool isInstallBegin() const { return is(VDGameStatus::InstallBegin); }
    bool isInstallFail() const { return is(VDGameStatus::InstallFail); }
    bool isInstalling() const;
    bool isReady() const { return isDemoReady() || isGameReady(); }
    bool isDemoReady() const { return is(VDGameStatus::DemoReady); }
    bool isGameReady() const { return is(VDGameStatus::GameReady); }
    bool isMissing() const { return is(VDGameStatus::Missing); }

    static void loadStatusImages() { VDStatusTable::loadStatusImages(); }
    // The chosen entry; nullptr before the status table was built.
    const VDStatusEntry *statusDict() const;
    std::string actionButtonTitle() const;
    bool progressBarVisible() const;
    bool helpButtonVisible() const;
    // Resource name of the help button's image, "" for none.
    std::string helpButtonImage() const;

    // ---- Progress (percent, 0-100) ---------------------------------------------------
    std::string progressText() const;
    void setProgressText(const Platform::Value &text);
    double progressPercentComplete() const;
    void setProgressPercentComplete(double percent);
    // For code that counts in fractions (0-1): the download and install managers.
    void setProgressFraction(double fraction) override { setProgressPercentComplete(fraction * 100.0); }
    // Derived from the status; setting it only tells bound views to read it again.
    void setProgressBarVisible(bool) override { announceInvalidation("progressBarVisible"); }

    // ---- Game list membership and transient flags ------------------------------------
    bool isInContentArray() const { return inContentArray_.load(); }
    void setInContentArray(bool inContent) { inContentArray_ = inContent; }
    void setInContentArrayWithNumber(const Platform::Value &number);
    bool needsReinstallFromCloud() const { return needsReinstallFromCloud_; }
    void setNeedsReinstallFromCloud(bool value) { needsReinstallFromCloud_ = value; }
    bool needsReinstallFromDMG() const { return needsReinstallFromDMG_; }
    void setNeedsReinstallFromDMG(bool value) { needsReinstallFromDMG_ = value; }
    bool showInDownloadsList() const { return showInDownloadsList_; }
    void setShowInDownloadsList(bool value) { showInDownloadsList_ = value; }
    bool launched() const { return launched_; }
    void setLaunched(bool value) { launched_ = value; }
    bool running() const { return running_; }
    // The row's action button says the game runs while it does.
    void setRunning(bool value)
    {
        if (running_.exchange(value) != value)
            announceInvalidation("actionButtonTitle");
    }
    // Kept by the library loader while it sorts files out.
    std::optional<std::filesystem::path> fileURL;
    std::optional<Platform::Date> fileDate;

    // ---- Archive file ----------------------------------------------------------------
    // Queues a write of the record's file; does nothing off the main thread.
    void encryptAndArchive();
    void removeArchive();
    void removeArchiveForGUID(const std::string &guid, const std::string &title);
    // The file of a GUID in the Products folder; empty for a GUID that is not well formed
    // (letters, digits, "-" and "_" only), so that no name read from a file reaches outside.
    static std::filesystem::path archivePathForGUID(const std::string &guid);
    static bool isWellFormedGUID(const std::string &guid);
    // The keyed archive of the record (no container).
    Platform::Result<Platform::Data> encode();
    // A record from a keyed archive; RejectedVersion queues the file's deletion.
    static Platform::Result<std::shared_ptr<VDGame>> decode(const Platform::Data &payload);
    // The reader of the older record format: every stored value taken as it is, without the
    // type check; used to cross-check version-2 archives.
    static Platform::Result<std::shared_ptr<VDGame>> decodeOld(const Platform::Data &payload);
    static Platform::Result<std::shared_ptr<VDGame>> gameWithEncryptedArchive(const std::filesystem::path &path);
    static Platform::Result<std::shared_ptr<VDGame>> gameWithEncryptedData(const Platform::Data &bytes);
    static Platform::Result<std::shared_ptr<VDGame>> gameWithDecryptedData(const std::optional<Platform::Data> &payload);
    static std::optional<Platform::Data> decryptedDataFromArchive(const std::filesystem::path &path);
    // The record of a current-version archive, read with no side effect (no report, no
    // removal); nullptr for anything else, which gameWithEncryptedArchive then reads. Any thread.
    static std::shared_ptr<VDGame> gameWithCurrentArchive(const std::filesystem::path &path);
    struct VersionedArchive {
        Platform::KeyedUnarchiver decoder;
        std::int64_t version;
    };
    // The record's fields from an opened archive.
    static std::shared_ptr<VDGame> decodeFields(const VersionedArchive &archive);
    // The archive opened and its version accepted (else Undecodable or RejectedVersion).
    static Platform::Result<VersionedArchive> openVersionedArchive(const Platform::Data &payload);
    // The accepted archive version, or nullopt (after queueing the file's deletion).
    static std::optional<std::int64_t> checkVersioningObject(const Platform::KeyedUnarchiver &decoder);
    std::int64_t gameObjectVersion() const { return gameObjectVersion_.load(); }
    // Compares every property but identity, transient lists and images; one text per
    // difference: "name(?g)" only here, "name(?s)" only there, "name(!=) ..." both differ.
    bool isEquivalent(const VDGame &other, std::vector<std::string> &propertyFailures) const;

private:
  static bool acceptsServerPath(const Platform::Value &value);
  std::string stringForKey(const std::string &key) const;
  bool boolForKey(const std::string &key) const;
  bool is(std::string_view status) const
  {
      return fastStatus() == VDGameStatus::hash(status);
  }
    void storeValue(const std::string &key, const Platform::Value &value);
    Platform::Value storedValue(const std::string &key) const;
    void didChange(const std::string &key);
    void observeOwnChange();
    void invalidateRowState();
    // Remembers a ready status the record takes or leaves (lock_ held).
    void noteReadyStatus(const Platform::Value &status);
    void scheduleTrailingAnnouncement(const std::string &key, double delay);
    void flushTrailingAnnouncement(const std::string &key);
    void storeAppType(const Platform::Value &appType);
    // After any change of tags_, under lock_.
    void tagsDidChange();

    struct ArtState {
        Platform::ImageRef color;
        Platform::ImageRef monochrome;
        ImageReceipt receipt;
    };
    ArtState &art(VDArtFamily family) { return family == VDArtFamily::Boxshot ? boxshotArt_ : badgeArt_; }
    const ArtState &art(VDArtFamily family) const
    {
        return family == VDArtFamily::Boxshot ? boxshotArt_ : badgeArt_;
    }
    Platform::ImageRef internalImage(VDArtFamily family);
    Platform::ImageRef internalImageWithBadge(VDArtFamily family);
    Platform::ImageRef createMonochrome(VDArtFamily family);
    void createColorFromAppIcon(VDArtFamily family);
    void downloadColor(VDArtFamily family, ImageSuccess success, ImageFailure failure);
    // The same for a picture a view shows now: fetched before the ones asked for ahead.
    void downloadColorFirst(VDArtFamily family);
    void setImageWithRequest(VDArtFamily family, const Platform::HttpRequest &request,
                             const Platform::ImageRef &placeholder, ImageSuccess success, ImageFailure failure);
    void setColorAndTriggerKVO(VDArtFamily family, const Platform::ImageRef &image);
    void cancelDownloadTask(VDArtFamily family);
    void clearActiveDownload(VDArtFamily family);
    // Forgets the family's receipt when it is still the one of that identifier.
    bool takeActiveDownload(VDArtFamily family, const std::string &receiptID);
    bool isActiveTaskURLEqual(VDArtFamily family, const Platform::HttpRequest &request) const;

    mutable std::recursive_mutex lock_;
    mutable std::mutex valuesMutex_; // leaf lock of the plain properties
    Platform::Dictionary values_;
    Platform::Dictionary tags_; // under lock_

    std::atomic<std::uint64_t> fastStatus_{0};
    // The ready status (its hash) the record last had in this run, under lock_; 0: none yet.
    std::uint64_t lastReadyStatus_ = 0;
    std::atomic<char16_t> fastAppType_{0};
    std::atomic<bool> inContentArray_{false};
    // While its archive is decoded the record is no list's yet: its fields' changes are not
    // noted and its own rules run once, at the end.
    bool decoding_ = false;
    std::atomic<std::uint64_t> revision_{0};
    std::atomic<std::uint32_t> commonTagBits_{0}; // which common and named tags tags_ holds
    std::atomic<std::int64_t> gameObjectVersion_{0};
    std::atomic<bool> needsReinstallFromCloud_{false};
    std::atomic<bool> needsReinstallFromDMG_{false};
    std::atomic<bool> showInDownloadsList_{false};
    std::atomic<bool> launched_{false};
    std::atomic<bool> running_{false};

    // Pictures and their downloads, under lock_.
    ArtState boxshotArt_;
    ArtState badgeArt_;
    // The application whose icon was asked for last: read once, refused or not.
    std::string appIconAskedFor_;

    // Progress, under lock_.
    std::string progressText_;
    bool hasProgressText_ = false;
    double progressPercent_ = 0;
    double progressTextLastKVOTime_ = 0;
    double progressPercentLastKVOTime_ = 0;
    bool progressTextHeldBack_ = false;
    bool progressPercentHeldBack_ = false;
    bool progressTextFlushQueued_ = false;
    bool progressPercentFlushQueued_ = false;
};
