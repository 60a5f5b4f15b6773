/*
 * Checks how sysfsOnBattery decides, from a folder laid out like the kernel's power_supply tree,
 * whether a machine runs on its battery. Each row of a table becomes a fresh temporary folder with
 * at most one battery and one mains entry, and the answer is compared with the row's last column.
 */
#include "Platform/System/PowerSource.hpp"

#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace {

void supply(const std::filesystem::path &root, const std::string &name,
            std::initializer_list<std::pair<const char *, const char *>> files)
{
    std::filesystem::create_directories(root / name);
    for (auto [file, text] : files)
        std::ofstream(root / name / file) << text << "\n";
}

} // namespace

TEST(PowerSource, SysfsRule)
{
    struct Case {
        const char *what;
        // batteryDischarging and mainsOnline count only where hasBattery and hasMains are true;
        // otherwise no entry is written and they have no effect.
        bool batteryDischarging, hasBattery, mainsOnline, hasMains, onBattery;
    };
    const Case cases[] = {
        {"desktop without battery", false, false, true, true, false},
        {"no supplies at all", false, false, false, false, false},
        {"laptop unplugged", true, true, false, true, true},
        {"laptop charging", false, true, true, true, false},
        {"battery discharging, no mains entry", true, true, false, false, true},
    };
    for (const auto &c : cases) {
        auto root = OrvelleTest::makeTemporaryFolder("power");
        if (c.hasBattery)
            supply(root, "BAT0",
                   {{"type", "Battery"}, {"status", c.batteryDischarging ? "Discharging" : "Charging"}});
        if (c.hasMains)
            supply(root, "AC", {{"type", "Mains"}, {"online", c.mainsOnline ? "1" : "0"}});
        EXPECT_EQ(Platform::PowerSource::sysfsOnBattery(root), c.onBattery) << c.what;
    }
}
