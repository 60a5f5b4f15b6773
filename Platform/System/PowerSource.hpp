#pragma once
// Whether the machine runs on battery: UPower's OnBattery over the system bus, the sysfs
// power_supply class when UPower cannot be reached; no battery at all means mains power.
// Changes are reported on the main thread, only when the state really changes.

#include <filesystem>
#include <functional>
#include <memory>

namespace Platform {

class PowerSource {
  public:
    // Called with the new state after a change (main thread).
    using ChangeHandler = std::function<void(bool onBattery)>;

    // Reads the state at once and watches UPower for changes.
    explicit PowerSource(ChangeHandler onChange = {},
                         std::filesystem::path sysfsRoot = "/sys/class/power_supply");
    ~PowerSource();
    PowerSource(const PowerSource &) = delete;
    PowerSource &operator=(const PowerSource &) = delete;

    bool isOnBattery() const { return onBattery_; }
    // Reads the state again; reports when it changed.
    void refresh();

    // The sysfs rule: on battery when a battery discharges and no mains supply is online.
    static bool sysfsOnBattery(const std::filesystem::path &root);

  private:
    struct UPower;
    bool read() const;

    ChangeHandler onChange_;
    std::filesystem::path sysfsRoot_;
    std::unique_ptr<UPower> upower_;
    bool onBattery_ = false;
};

} // namespace Platform
