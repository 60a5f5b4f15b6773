/*
 * Packs the badge's state into one D-Bus signal and sends it on the session bus. Each call carries
 * all four properties, so nothing is remembered between calls.
 */
#include "Platform/UI/DockBadge.hpp"

#include <gio/gio.h>

namespace Platform {

DockBadge::DockBadge(std::string desktopFileName) : desktopFileName_(std::move(desktopFileName)) {}

bool DockBadge::publish(std::int64_t count, bool countVisible, double progress, bool progressVisible) const
{
    // Blocks while the connection is first made; later calls share it, each with its own
    // reference.
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus)
        return false;
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count));
    g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(countVisible));
    g_variant_builder_add(&properties, "{sv}", "progress", g_variant_new_double(progress));
    g_variant_builder_add(&properties, "{sv}", "progress-visible", g_variant_new_boolean(progressVisible));
    const std::string uri = applicationURI();
    // The null destination broadcasts to whoever listens. g_variant_new() consumes the builder,
    // and the emit call takes the floating result, so neither is released here. TRUE does not mean
    // that a dock received it.
    const gboolean sent =
        g_dbus_connection_emit_signal(bus, nullptr, objectPath, interfaceName, "Update",
                                      g_variant_new("(sa{sv})", uri.c_str(), &properties), nullptr);
    g_object_unref(bus);
    return sent;
}

} // namespace Platform
