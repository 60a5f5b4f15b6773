/*
 * Keeps a cached on-battery flag and reports when it flips. Each reading asks UPower first and
 * falls back to the power supply files in sysfs when no usable answer comes. A property change
 * signal from UPower only triggers refresh(), which reads afresh and compares with the cached
 * value, so the signal's own contents are not examined. Without the bus no signals arrive, and
 * later changes are noticed only when refresh() is called.
 */
#include "Platform/System/PowerSource.hpp"

#include <fstream>
#include <gio/gio.h>
#include <optional>
#include <string>

namespace Platform {

namespace {

std::string readLine(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

} // namespace

struct PowerSource::UPower {
    GDBusConnection *connection = nullptr;
    guint subscription = 0;

    // Blocks the calling thread for up to 2000 ms while waiting for the reply. An empty result
    // means unknown, not mains, which is what lets read() go on to sysfs.
    std::optional<bool> onBattery() const
    {
        if (!connection)
            return std::nullopt;
        GError *error = nullptr;
        GVariant *reply =
            g_dbus_connection_call_sync(connection, "org.freedesktop.UPower", "/org/freedesktop/UPower",
                                        "org.freedesktop.DBus.Properties", "Get",
                                        g_variant_new("(ss)", "org.freedesktop.UPower", "OnBattery"),
                                        G_VARIANT_TYPE("(v)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, &error);
        if (!reply) {
            g_clear_error(&error);
            return std::nullopt;
        }
        GVariant *inner = nullptr;
        g_variant_get(reply, "(v)", &inner);
        std::optional<bool> result;
        if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN))
            result = g_variant_get_boolean(inner);
        g_variant_unref(inner);
        g_variant_unref(reply);
        return result;
    }

    ~UPower()
    {
        if (connection && subscription)
            g_dbus_connection_signal_unsubscribe(connection, subscription);
        if (connection)
            g_object_unref(connection);
    }
};

// A battery that discharges while mains is online counts as mains power. With a battery at
// Discharging, a Mains entry whose online file holds 0 gives true and one holding 1 gives false. A
// missing folder ends the loop at once and gives false.
bool PowerSource::sysfsOnBattery(const std::filesystem::path &root)
{
    bool discharging = false;
    bool mainsOnline = false;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(root, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string type = readLine(it->path() / "type");
        if (type == "Mains" && readLine(it->path() / "online") == "1")
            mainsOnline = true;
        if (type == "Battery" && readLine(it->path() / "status") == "Discharging")
            discharging = true;
    }
    return discharging && !mainsOnline;
}

PowerSource::PowerSource(ChangeHandler onChange, std::filesystem::path sysfsRoot)
    : onChange_(std::move(onChange)), sysfsRoot_(std::move(sysfsRoot)), upower_(std::make_unique<UPower>())
{
    upower_->connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
    if (upower_->connection)
        upower_->subscription = g_dbus_connection_signal_subscribe(
            upower_->connection, "org.freedesktop.UPower", "org.freedesktop.DBus.Properties",
            "PropertiesChanged", "/org/freedesktop/UPower", nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *, GVariant *,
               gpointer self) { static_cast<PowerSource *>(self)->refresh(); },
            this, nullptr);
    // Stored directly rather than through refresh(), so the handler does not run during
    // construction.
    onBattery_ = read();
}

PowerSource::~PowerSource() = default;

bool PowerSource::read() const
{
    if (auto state = upower_->onBattery())
        return *state;
    return sysfsOnBattery(sysfsRoot_);
}

void PowerSource::refresh()
{
    bool now = read();
    if (now == onBattery_)
        return;
    // Updated before the handler runs, so isOnBattery() called from it already gives the new
    // state.
    onBattery_ = now;
    if (onChange_)
        onChange_(now);
}

} // namespace Platform
