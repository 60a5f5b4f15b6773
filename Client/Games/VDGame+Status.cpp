// Game record: status, its fast hash, the status table choice and the derived row state.

#include "Client/Foundation/NSNotificationCenterEx.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Games/VDGameServices.hpp"

namespace {

using Platform::Value;
namespace S = VDGameStatus;

// An exact, case-sensitive match. An empty prefix matches any text.
bool startsWith(const std::string &text, std::string_view prefix)
{
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(const std::string &text, std::string_view suffix)
{
    // The size is tested first because the subtraction is unsigned: with a text shorter than the
    // suffix it would wrap to a huge position and compare() would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace

// Goes by the spelling of the status: whatever starts with this prefix counts, apart from the
// failures. A new status with the prefix is therefore taken for a running download unless it ends
// in "Fail".
bool VDGame::isDownloading() const
{
    const std::string current = status();
    return startsWith(current, "VDStatusDownload") && !endsWith(current, "Fail");
}

bool VDGame::isInstalling() const
{
    const std::string current = status();
    return startsWith(current, "VDStatusInstall") && !endsWith(current, "Fail");
}

// Changes the status together with what hangs on it: the hash for quick tests, the last ready
// status, the derived row values and the ready notification. The same status again skips all that
// but is still announced. The lock is held to the end, so observers run inside it.
void VDGame::setStatus(const Value &newStatus)
{
    std::lock_guard lock(lock_);
    const Value oldStatus = storedValue("status");
    if (oldStatus != newStatus) {
        const auto *text = newStatus.string();
        // Zero stands for no status; a value that is not a text is treated as none.
        const std::uint64_t hash = text ? S::hash(*text) : 0;
        if (hash == S::hash(S::DownloadInitialized))
            showInDownloadsList_ = true;
        // The old status is noted first, as it may have entered the record without passing through
        // here. readyAgain must then be read before the new status is noted, or each ready status
        // would match itself and no notification would go out.
        noteReadyStatus(oldStatus);
        const bool readyAgain = hash != 0 && hash == lastReadyStatus_;
        noteReadyStatus(newStatus);
        // Before the store, whose change number tells lists to read the record again.
        fastStatus_ = hash;
        storeValue("status", text ? Value(*text) : Value());
        invalidateRowState();
        // Nothing is posted for the first status a record gets, nor for a return to the same ready
        // status: ready, missing, ready stays quiet the second time. Going from a ready demo to a
        // ready game does post, as the two hashes differ.
        if (!oldStatus.isNull() && !readyAgain) {
            // Delivered at once on this thread, with the lock held: observers must not wait
            // for another thread that needs this record.
            auto &center = VDGameServices::current()->center();
            if (hash == S::hash(S::GameReady))
                NSNotificationCenterEx::postNotificationOnMainThreadName(center, S::GameReadyNotification, nullptr);
            else if (hash == S::hash(S::DemoReady))
                NSNotificationCenterEx::postNotificationOnMainThreadName(center, S::DemoReadyNotification, nullptr);
        }
    }
    didChange("status");
}

// Remembers the latest ready status only; any other status leaves the memory as it was, which is
// how setStatus() recognises a return after steps in between.
void VDGame::noteReadyStatus(const Value &status)
{
    const auto *text = status.string();
    if (text && (*text == S::GameReady || *text == S::DemoReady))
        lastReadyStatus_ = S::hash(*text);
}

void VDGame::removeStatus()
{
    std::lock_guard lock(lock_);
    // Noted before it is erased, so that the same ready status, reached again later, is still
    // known as a return. Unlike setStatus(), nothing is announced to observers here.
    noteReadyStatus(storedValue("status"));
    fastStatus_ = 0;
    storeValue("status", Value());
}

void VDGame::invalidateRowState()
{
    // These values are worked out when read, not stored, so no setter would tell listeners that
    // they depend on the status. A new derived value that does so belongs in this list.
    for (const char *key : {"boxshotImage", "boxshotImageWithBadge", "badgeImage", "badgeImageWithBadge",
                            "progressBarVisible", "helpButtonVisible", "helpButtonImage", "actionButtonTitle"})
        announceInvalidation(key);
}

// Picks the table entry for the record's row, from which the button's label and action are taken.
// Null means that the table has not been loaded, so callers must test for it.
const VDStatusEntry *VDGame::statusDict() const
{
    if (!VDStatusTable::entries())
        return nullptr;
    // Asked before the record's lock is taken: the managers must never wait on a record
    // lock while a record waits on theirs.
    const auto services = VDGameServices::current();
    const bool online = services->online();
    const bool queueActive = services->isDownloadQueueActive && services->isDownloadQueueActive();

    using E = VDStatusEntryID;
    // The first match wins, so the order of the tests is the rule: a ready game with an update
    // offers Update and never gets as far as Play, and a returned game shows as such whatever its
    // download does. The lock keeps all tests on one state of the record.
    const auto choose = [&]() -> E {
        std::lock_guard lock(lock_);
        const bool updateNow = isUpdateAvailable() && isReady() && online;
        if (isTaggedWithCPUDisabled())
            return updateNow ? E::Update : E::Incompatible;
        if (isMultipleBinary())
            return E::Incompatible;
        if (isTaggedWithReturned())
            return E::Returned;
        if (isDownloadInitialized() || isDownloadHandshake())
            return queueActive ? E::Queued : E::ResumeAll;
        if (isDownloadStart())
            return E::Pause;
        if (isDownloadStop())
            return E::Resume;
        if (isDownloadVerify())
            return E::Validating;
        if (isDownloadFail())
            return E::Retry;
        // Self-installers are left out here and caught by the next test, as their own installer
        // has to be launched.
        if (isDownloadFinish() && !isSelfInstaller())
            return E::FinishInstall;
        if (isSelfInstallerReadyForInstall() || isSelfInstallerReadyForFind())
            return E::LaunchInstaller;
        if (isInstalling())
            return E::Installing;
        if (isInstallFail())
            return E::InstallFailed;
        if (isMissing())
            return E::Missing;
        if (updateNow)
            return E::Update;
        if (isLocalGame())
            return localCloudLinkedProductID().empty() ? E::PlayLocal : E::PlayLinkedLocal;
        // A ready demo whose full game has been bought offers to apply the purchase, or shows as
        // on hold while the full game is not ready to install.
        if (isDemoReady()) {
            if (isPurchasedDemo())
                return isInstallReady() ? E::ApplyPurchase : E::OnHold;
            return E::PlayDemo;
        }
        if (isGameReady())
            return E::Play;
        if (isBackOrder())
            return E::OnHold;
        if (isAccountGame()) {
            if (isPreOrder())
                return E::PreOrdered;
            // Of the three kinds without a download, "S" and "O" have entries of their own and the
            // remaining "H" shows its serial number details.
            if (isStaticNoDownloadAppType()) {
                if (isStaticNoDownloadSteamAppType())
                    return E::PlayOnSteam;
                if (isStaticNoDownloadOriginAppType())
                    return E::IncompatibleOrigin;
                return E::SerialDetails;
            }
            return E::Install;
        }
        if (isStaticNoDownloadAppType())
            return E::SerialDetails;
        if (isStatusPrimordial())
            return E::Primordial;
        VDLog(VDLogLevelError, "VDGame stutus is unknown ({}). title = {} PID = {}", VDOutside(status()),
              VDOutside(title()), VDOutside(productID()));
        return E::Unknown;
    };
    return VDStatusTable::entry(choose());
}

std::string VDGame::actionButtonTitle() const
{
    const auto *entry = statusDict();
    // The running label replaces the table's only for a ready game, so a game being updated keeps
    // the label of that step.
    if (entry && running() && isReady())
        return VDGameServices::current()->localized("VDMyGames", "Running");
    return entry ? entry->label : std::string();
}

bool VDGame::progressBarVisible() const
{
    // The managers are asked first, outside the record's lock (lock order).
    const auto services = VDGameServices::current();
    const bool downloadQueued = services->downloadManagerHasQueuedGame && services->downloadManagerHasQueuedGame(*this);
    const bool installQueued = services->installManagerHasQueuedGame && services->installManagerHasQueuedGame(*this);
    std::lock_guard lock(lock_);
    if (!isDownloading() && !isInstalling())
        return false;
    // A download that is merely initialised shows no bar even though it is queued; a queued
    // install shows one in either case.
    return (downloadQueued && !isDownloadInitialized()) || installQueued;
}

bool VDGame::helpButtonVisible() const
{
    std::lock_guard lock(lock_);
    return isDemoReady() || isTaggedWithLocal() || isStaticNoDownloadExternalServiceAppType();
}

std::string VDGame::helpButtonImage() const
{
    const bool online = VDGameServices::current()->online();
    std::lock_guard lock(lock_);
    // A ready demo is settled here while online, even when the answer is no image because it is
    // bought or cannot run. Offline it falls through to the tests below, since buying needs the
    // store.
    if (isDemoReady() && online)
        return isPurchasedDemo() || isTaggedWithCPUDisabled() ? std::string() : std::string("mg_buynow");
    if (isTaggedWithLocal())
        return localCloudLinkedProductID().empty() ? "mg_tag_local" : "mg_tag_local_linked";
    if (isStaticNoDownloadSteamAppType())
        return "mg_tag_steam";
    if (isStaticNoDownloadOriginAppType())
        return "mg_tag_origin";
    return {};
}

int VDGame::action() const
{
    const auto *entry = statusDict();
    // Zero when there is no table.
    return entry ? entry->actionOrder : 0;
}
