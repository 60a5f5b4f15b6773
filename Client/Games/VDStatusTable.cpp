/*
 * Turns a constant list of rows into the status entries held in memory. loadStatusImages localizes
 * the labels, passes the rows one by one through buildStatusDict and then publishes the finished
 * vector through an atomic pointer. entry and entries only read that pointer, so both give nullptr
 * until the load has finished. Lookup is by position: the enum value of an id is its index in the
 * vector.
 */
#include "Client/Games/VDStatusTable.hpp"

#include "Client/Games/VDGameServices.hpp"

#include <atomic>
#include <mutex>

namespace {

std::once_flag built;
// Built once and kept for the life of the process.
std::atomic<const std::vector<VDStatusEntry> *> table{nullptr};

struct Row {
    VDStatusEntryID id;
    const char *label;
    bool alert;
    int order;
    // Null for a status without an action; the load turns it into nullopt.
    const char *selector;
};

constexpr const char *keyDetails = "keyDetailsForGame:";

// The rows must stand in the order of VDStatusEntryID, one per enumerator, because entry() uses
// the id as an index: Update is 0 and comes first, Unknown is 26 and comes last. A new status
// needs its enumerator and its row at the same position. The number in each row is the sort rank,
// which rises down the list but has gaps (13, then 15), so it can't stand in for the index.
constexpr Row rows[] = {
    {VDStatusEntryID::Update, "Update", false, 2, "updateGame:"},
    {VDStatusEntryID::ApplyPurchase, "Apply Purchase", true, 3, "applyPurchaseForGame:"},
    {VDStatusEntryID::Missing, "Missing", true, 4, "findMissingGame:"},
    {VDStatusEntryID::FinishInstall, "Finish Install", true, 5, "finishInstallForGame:"},
    {VDStatusEntryID::LaunchInstaller, "Launch Installer", true, 6, "playGame:"},
    {VDStatusEntryID::Installing, "Installing", false, 7, "whatsThisForGame:"},
    {VDStatusEntryID::Validating, "Validating", false, 8, "whatsThisForGame:"},
    {VDStatusEntryID::Pause, "Pause", false, 9, "pauseDownloadForGame:"},
    {VDStatusEntryID::Resume, "Resume", false, 10, "resumeDownloadForGame:"},
    {VDStatusEntryID::ResumeAll, "Resume All", false, 11, "activateDownloadQueueForGame:"},
    {VDStatusEntryID::Queued, "Queued", false, 12, "whatsThisForGame:"},
    {VDStatusEntryID::Retry, "Retry", true, 13, "retryDownloadForGame:"},
    {VDStatusEntryID::InstallFailed, "Install Failed", true, 15, "whatsThisForGame:"},
    {VDStatusEntryID::PlayDemo, "Play Demo", false, 16, "playGame:"},
    {VDStatusEntryID::PlayLocal, "Play", false, 17, "playGame:"},
    {VDStatusEntryID::PlayLinkedLocal, "Play", false, 18, "playGame:"},
    {VDStatusEntryID::Play, "Play", false, 19, "playGame:"},
    {VDStatusEntryID::PlayOnSteam, "Play on Steam", false, 21, keyDetails},
    {VDStatusEntryID::IncompatibleOrigin, "Incompatible", false, 22, keyDetails},
    {VDStatusEntryID::SerialDetails, "Serial Details", false, 23, keyDetails},
    {VDStatusEntryID::Install, "Install", false, 24, "installGame:"},
    {VDStatusEntryID::OnHold, "On Hold", false, 26, "whatsThisForGame:"},
    {VDStatusEntryID::PreOrdered, "Pre-Ordered", false, 27, "whatsThisForGame:"},
    {VDStatusEntryID::Incompatible, "Incompatible", true, 28, "cpuDisabledForGame:"},
    {VDStatusEntryID::Returned, "Returned", true, 29, "returnedForGame:"},
    {VDStatusEntryID::Primordial, "∞", false, 30, nullptr},
    {VDStatusEntryID::Unknown, "Unknown", true, 31, nullptr},
};

} // namespace

VDStatusEntry VDStatusTable::buildStatusDict(VDStatusEntryID id, const std::string &label, bool isAlertButton,
                                             int actionOrder, std::optional<std::string> selectorName)
{
    const std::string button = isAlertButton ? "mg_status_alert_" : "mg_status_standard_";
    VDStatusEntry entry{id, label, {}, {}, std::move(selectorName), actionOrder};
    // The suffix is the image state in the order off, on, disabled, hover: the hover button of an
    // alert entry is mg_status_alert_3. Menu images have no alert variant.
    for (int i = 0; i < 4; ++i) {
        entry.buttonImages[static_cast<std::size_t>(i)] = button + std::to_string(i);
        entry.menuImages[static_cast<std::size_t>(i)] = "mg_status_menu_" + std::to_string(i);
    }
    return entry;
}

void VDStatusTable::loadStatusImages()
{
    std::call_once(built, [] {
        const auto services = VDGameServices::current();
        auto *entries = new std::vector<VDStatusEntry>;
        for (const Row &row : rows)
            entries->push_back(buildStatusDict(row.id, services->localized("VDMyGames", row.label), row.alert,
                                               row.order,
                                               row.selector ? std::optional<std::string>(row.selector) : std::nullopt));
        // Stored only after the last push_back, so a reader on another thread sees either nullptr
        // or the complete vector.
        table.store(entries);
    });
}

const std::vector<VDStatusEntry> *VDStatusTable::entries()
{
    return table.load();
}

const VDStatusEntry *VDStatusTable::entry(VDStatusEntryID id)
{
    const auto *all = table.load();
    return all ? &(*all)[static_cast<std::size_t>(id)] : nullptr;
}
