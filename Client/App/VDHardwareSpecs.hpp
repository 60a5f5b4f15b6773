#pragma once
// What machine the client runs on, as the store's servers are told: an ordered list of
// key=value pairs whose keys keep the place of their first insertion, so an update only
// replaces values. Updated on the main thread; the long user agent carries it base64-encoded.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Where each value comes from; the wired probes ask the system, tests give fixed answers.
struct VDHardwareProbes {
    std::function<std::optional<std::string>()> model;
    std::function<unsigned()> processorCount;
    std::function<std::optional<std::string>()> cpuFrequencyMHz;
    std::function<bool()> translated;
    std::function<std::uint64_t()> physicalMemoryBytes;
    // None when the volume cannot be read.
    std::function<std::optional<std::uint64_t>()> homeVolumeFreeBytes;
    std::function<std::optional<std::string>()> maxVideoMemoryMB;
    std::function<std::string()> metalFamilies;
    std::function<std::string()> pciDisplays;
    std::function<std::string()> systemVersion; // "major.minor.patch"
    std::function<std::string()> locale;        // "language+region"
    std::function<std::optional<std::string>()> macAddress;
    std::function<std::string()> machineIdentity;
    std::function<std::uint64_t()> identityReason;
    std::function<std::optional<std::string>()> webKitVersion;
    std::function<bool()> anyScreenScaledTwice;
};

VDHardwareProbes VDWiredHardwareProbes();

// The graphics value: the Metal list, the PCI list, both joined, or "Unknown".
std::string VDHardwareGPUValue(const std::string &metal, const std::string &pci);
// "de_DE.UTF-8" and messages locale "de_DE.UTF-8" → "de-DE+DE"; "C" → "en+".
std::string VDLocaleSpecValue(const std::string &firstLanguageName, const std::string &messagesLocale);

class VDHardwareSpecs {
  public:
    explicit VDHardwareSpecs(VDHardwareProbes probes = VDWiredHardwareProbes());

    // Refreshes every entry and the retina flag; logs the specs unless quiet.
    void update(bool quiet);
    const std::vector<std::pair<std::string, std::string>> &entries() const { return entries_; }
    // "key=value|key=value…"
    std::string asString() const { return asString(entries_); }
    // "key=value" for each entry in order, joined by "|".
    static std::string asString(const std::vector<std::pair<std::string, std::string>> &entries);

    // Set once any screen scales by 2 or more; never cleared.
    static bool hasRetinaScreen();

  private:
    void set(const std::string &key, std::string value);

    VDHardwareProbes probes_;
    std::vector<std::pair<std::string, std::string>> entries_;
};

// The application's specs, over the wired probes. Updates are serialised by the long user
// agent's lock or run on the main thread.
VDHardwareSpecs &VDSharedHardwareSpecs();

// Refreshes the specs (quietly) and replaces the long user agent's text with
// "<web view agent> (<base64 specs>)" in one step under the agent's lock.
void VDUpdateLongUserAgent(VDHardwareSpecs &specs, const std::string &webViewUserAgent);
