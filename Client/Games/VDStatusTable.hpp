#pragma once
// The fixed table of status buttons: label, images, the library-manager action and the
// rank used when the library is sorted by action. Built once, shared by every record.

#include <array>
#include <optional>
#include <string>
#include <vector>

// Keys of the dictionary form, for views that bind by key.
namespace VDStatusKey {
inline constexpr const char *Label = "VDStatusLabel";
inline constexpr const char *ButtonOff = "VDStatusButtonOff";
inline constexpr const char *ButtonOn = "VDStatusButtonOn";
inline constexpr const char *ButtonDisabled = "VDStatusButtonDisabled";
inline constexpr const char *ButtonHover = "VDStatusButtonHover";
inline constexpr const char *MenuOff = "VDStatusMenuOff";
inline constexpr const char *MenuOn = "VDStatusMenuOn";
inline constexpr const char *MenuDisabled = "VDStatusMenuDisabled";
inline constexpr const char *MenuHover = "VDStatusMenuHover";
inline constexpr const char *SelectorName = "VDStatusSelectorName";
inline constexpr const char *ActionOrder = "VDStatusActionOrder";
} // namespace VDStatusKey

enum class VDStatusEntryID {
    Update, ApplyPurchase, Missing, FinishInstall, LaunchInstaller, Installing, Validating, Pause, Resume,
    ResumeAll, Queued, Retry, InstallFailed, PlayDemo, PlayLocal, PlayLinkedLocal, Play, PlayOnSteam,
    IncompatibleOrigin, SerialDetails, Install, OnHold, PreOrdered, Incompatible, Returned, Primordial, Unknown,
};

// One status dictionary. Images are resource names; the views load them.
struct VDStatusEntry {
    VDStatusEntryID id;
    std::string label;                    // localized in "VDMyGames"
    std::array<std::string, 4> buttonImages; // off, on, disabled, hover
    std::array<std::string, 4> menuImages;
    std::optional<std::string> selectorName; // none: the entry has no action
    int actionOrder = 0;
};

class VDStatusTable {
public:
    // Builds the table once (labels through the message catalogue); later calls do nothing.
    static void loadStatusImages();
    // The entry, or nullptr before loadStatusImages ran.
    static const VDStatusEntry *entry(VDStatusEntryID id);
    static const std::vector<VDStatusEntry> *entries();

    static VDStatusEntry buildStatusDict(VDStatusEntryID id, const std::string &label, bool isAlertButton,
                                         int actionOrder, std::optional<std::string> selectorName);
};
