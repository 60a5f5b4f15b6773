/*
 * Collects facts about the machine through replaceable probes and keeps them as ordered key and
 * value pairs. An update runs the probes, stores the results as text and may raise the
 * process-wide retina flag; asString then joins the pairs for the log and the long user agent.
 * Refreshing the user agent does the update and the composing inside one replace call, so its text
 * matches the probes just read.
 */
#include "Client/App/VDHardwareSpecs.hpp"

#include "Client/Foundation/DirectoryLocations.hpp"
#include "Client/Foundation/VDDisplayDevices.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDMACAddress.hpp"
#include "Client/Foundation/VDSystemProbes.hpp"
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Client/Server/VDLongUserAgent.hpp"
#include "Client/Server/VDUserIdentity.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/StandardFolders.hpp"
#include "Platform/System/Probes.hpp"

#include <atomic>
#include <clocale>
#include <fmt/format.h>
#include <gdk/gdk.h>
#include <glib.h>
#include <webkit/webkit.h>

namespace {

// Shared by all instances and atomic, because the static hasRetinaScreen may be read on one thread
// while an update sets it on another.
std::atomic<bool> retinaScreen{false};

// "de_DE.UTF-8@euro" → language "de", region "DE".
std::pair<std::string, std::string> splitLocaleName(const std::string &name)
{
    // Encoding and modifier are cut first, so an underscore in them is not taken for the region
    // mark: "sr@latin" gives "sr" and no region. With neither present, npos keeps the whole name.
    std::string base = name.substr(0, name.find_first_of(".@"));
    const auto underscore = base.find('_');
    if (underscore == std::string::npos)
        return {base, ""};
    return {base.substr(0, underscore), base.substr(underscore + 1)};
}

bool anyMonitorScaledTwice()
{
    // There is no default display until one has been opened; the answer is then no.
    GdkDisplay *display = gdk_display_get_default();
    if (!display)
        return false;
    // The list belongs to the display and is not released here, but each item fetched from it
    // carries a reference that must be dropped, also before the early return.
    GListModel *monitors = gdk_display_get_monitors(display);
    const guint count = g_list_model_get_n_items(monitors);
    for (guint i = 0; i < count; ++i) {
        auto *monitor = static_cast<GdkMonitor *>(g_list_model_get_item(monitors, i));
        const int scale = gdk_monitor_get_scale_factor(monitor);
        g_object_unref(monitor);
        if (scale >= 2)
            return true;
    }
    return false;
}

} // namespace

std::string VDHardwareGPUValue(const std::string &metal, const std::string &pci)
{
    // Two present lists are joined by a comma, "A" and "B" giving "A,B", unless the PCI text is
    // exactly the placeholder compared here. Without a Metal list that placeholder is returned as
    // it is.
    if (!metal.empty() && !pci.empty())
        return pci == "Unknown+0x00+0x00" ? metal : metal + "," + pci;
    if (!metal.empty())
        return metal;
    if (!pci.empty())
        return pci;
    return "Unknown";
}

std::string VDLocaleSpecValue(const std::string &firstLanguageName, const std::string &messagesLocale)
{
    // The region after the plus sign comes from the messages locale, not from the language: "fr"
    // with "de_DE.UTF-8" gives "fr+DE". As the encoding is cut first, "C.UTF-8" also counts as "C"
    // and becomes "en".
    auto [language, region] = splitLocaleName(firstLanguageName);
    std::string tag = (language.empty() || language == "C" || language == "POSIX") ? "en" : language;
    if (!region.empty())
        tag += "-" + region;
    return tag + "+" + splitLocaleName(messagesLocale).second;
}

VDHardwareProbes VDWiredHardwareProbes()
{
    VDHardwareProbes probes;
    probes.model = [] { return VDHardwareModel(); };
    probes.processorCount = [] { return Platform::Probes().coreCount(); };
    probes.cpuFrequencyMHz = [] { return VDCPUFrequencyMHz(); };
    probes.translated = [] { return VDIsTranslated(); };
    probes.physicalMemoryBytes = [] { return Platform::Probes().memoryBytes().value_or(0); };
    probes.homeVolumeFreeBytes = [] {
        return DirectoryLocations::bytesFreeAtPath(Platform::StandardFolders::home().string());
    };
    probes.maxVideoMemoryMB = [] { return VDMaxVideoMemoryMB(); };
    probes.metalFamilies = [] { return VDMetalGPUFamilies(); };
    probes.pciDisplays = [] { return VDPCIDisplayDevices(); };
    probes.systemVersion = [] {
        std::int32_t major = 0, minor = 0;
        std::uint32_t patch = 0;
        VDSystemVersionComponents(&major, &minor, &patch);
        return fmt::format("{}.{}.{}", major, minor, patch);
    };
    probes.locale = [] {
        const char *const *names = g_get_language_names();
        // A null locale argument only asks for the current setting and changes nothing.
        const char *messages = std::setlocale(LC_MESSAGES, nullptr);
        return VDLocaleSpecValue(names && names[0] ? names[0] : "C", messages ? messages : "C");
    };
    probes.macAddress = [] { return VDHardwareMACAddress(); };
    probes.machineIdentity = [] { return VDUserIdentity::userIdentity(); };
    probes.identityReason = [] { return VDUserIdentity::reason(); };
    probes.webKitVersion = []() -> std::optional<std::string> {
        return fmt::format("{}.{}.{}", webkit_get_major_version(), webkit_get_minor_version(),
                           webkit_get_micro_version());
    };
    // The display is the main thread's; an update from elsewhere keeps the flag as it is.
    probes.anyScreenScaledTwice = [] {
        return Platform::MainQueue::isMainThread() && anyMonitorScaledTwice();
    };
    return probes;
}

VDHardwareSpecs::VDHardwareSpecs(VDHardwareProbes probes) : probes_(std::move(probes)) {}

void VDHardwareSpecs::set(const std::string &key, std::string value)
{
    for (auto &entry : entries_) {
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    }
    entries_.emplace_back(key, std::move(value));
}

// The first run fixes the order of the keys. Byte counts are shifted right by 20 bits to whole
// mebibytes, so 17179869184 bytes of memory become "16384". Most missing values are stored as a
// blank or a fixed fallback, which keeps their keys in the list.
void VDHardwareSpecs::update(bool quiet)
{
    set("model", probes_.model().value_or(""));
    set("cpu", fmt::format("i386,{},{},{}", probes_.processorCount(), probes_.cpuFrequencyMHz().value_or(""),
                           probes_.translated() ? 1 : 0));
    set("ram", std::to_string(probes_.physicalMemoryBytes() >> 20));
    // An unreadable volume is left blank, as the other unknown entries are, not sent as full.
    const auto freeBytes = probes_.homeVolumeFreeBytes();
    set("hdd", freeBytes ? std::to_string(*freeBytes >> 20) : std::string());
    set("vram", probes_.maxVideoMemoryMB().value_or("0"));
    set("gpu", VDHardwareGPUValue(probes_.metalFamilies(), probes_.pciDisplays()));
    set("osx", probes_.systemVersion());
    set("loc", probes_.locale());
    set("mac", probes_.macAddress().value_or("??:??:??:??:??:??"));
    set("guid", probes_.machineIdentity());
    set("reason", fmt::format("0x{:x}", probes_.identityReason()));
    // Without a version the entry is left alone: absent if never set, otherwise still holding its
    // last value.
    if (auto webKit = probes_.webKitVersion())
        set("WebKit", *webKit);
    if (probes_.anyScreenScaledTwice())
        retinaScreen = true;
    if (!quiet)
        VDLog(VDLogLevelInfo, "Hardware Specs: {}", asString());
}

std::string VDHardwareSpecs::asString(const std::vector<std::pair<std::string, std::string>> &entries)
{
    std::string text;
    for (const auto &[key, value] : entries) {
        if (!text.empty())
            text += "|";
        text += key + "=" + value;
    }
    return text;
}

VDHardwareSpecs &VDSharedHardwareSpecs()
{
    // Allocated once and never deleted, so it stays usable while other statics are destroyed at
    // exit.
    static auto *specs = new VDHardwareSpecs();
    return *specs;
}

bool VDHardwareSpecs::hasRetinaScreen()
{
    return retinaScreen;
}

void VDUpdateLongUserAgent(VDHardwareSpecs &specs, const std::string &webViewUserAgent)
{
    // The callback holds both arguments by reference, so it has to run before this function
    // returns.
    VDLongUserAgent::shared().replaceWith([&] {
        specs.update(true);
        return VDLongUserAgent::compose(webViewUserAgent, specs.asString());
    });
}
