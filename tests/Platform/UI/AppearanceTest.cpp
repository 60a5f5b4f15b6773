// The appearance follows the desktop's light/dark preference from the settings portal on
// the session bus (a portal of the test's own, on a private bus), unless the program sets
// its own choice.

#include "Platform/UI/Appearance.hpp"

#include "tests/support/MainLoop.hpp"

#include <gio/gio.h>
#include <gtkmm/settings.h>
#include <gtest/gtest.h>

using OrvelleTest::runMainLoopUntil;

namespace {

// Declares the signatures GLib checks incoming calls against: ReadOne takes a namespace and a key
// and returns one variant.
const char *introspection = R"(<node><interface name="org.freedesktop.portal.Settings">
  <method name="ReadOne"><arg type="s" direction="in"/><arg type="s" direction="in"/>
    <arg type="v" direction="out"/></method>
  <signal name="SettingChanged"><arg type="s"/><arg type="s"/><arg type="v"/></signal>
</interface></node>)";

// A settings portal answering "color-scheme" with the scheme it holds.
struct FakePortal {
    GDBusConnection *connection = nullptr;
    guint owner = 0;
    guint registration = 0;
    // Set by the name-acquired callback; start() waits for it.
    bool named = false;
    std::uint32_t scheme = 1;

    // True only when the object is exported and the name is held. It has to finish before an
    // Appearance is made, so that the first read of the preference finds this portal.
    bool start()
    {
        connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (!connection)
            return false;
        GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(introspection, nullptr);
        // The handler can't capture, so it reaches the portal through the user data pointer. The
        // portal must therefore stay at the same address while it is registered.
        static const GDBusInterfaceVTable vtable = {
            [](GDBusConnection *, const gchar *, const gchar *, const gchar *, const gchar *,
               GVariant *parameters, GDBusMethodInvocation *invocation, gpointer data) {
                const gchar *ns = nullptr;
                const gchar *key = nullptr;
                g_variant_get(parameters, "(&s&s)", &ns, &key);
                // g_strcmp0 gives zero for equal strings, so a mismatch in either the namespace or
                // the key leads to the error reply.
                if (g_strcmp0(ns, "org.freedesktop.appearance") || g_strcmp0(key, "color-scheme")) {
                    g_dbus_method_invocation_return_dbus_error(
                        invocation, "org.freedesktop.portal.Error.NotFound", "no such setting");
                    return;
                }
                auto *self = static_cast<FakePortal *>(data);
                // The outer tuple is the reply's argument list and the variant its only member, as
                // the signature of ReadOne demands.
                g_dbus_method_invocation_return_value(
                    invocation, g_variant_new("(v)", g_variant_new_uint32(self->scheme)));
            },
            nullptr,
            nullptr,
            {}};
        registration =
            g_dbus_connection_register_object(connection, "/org/freedesktop/portal/desktop",
                                              info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration keeps its own reference to the interface, so the parsed description can
        // go now.
        g_dbus_node_info_unref(info);
        owner = g_bus_own_name_on_connection(
            connection, "org.freedesktop.portal.Desktop", G_BUS_NAME_OWNER_FLAGS_NONE,
            [](GDBusConnection *, const gchar *, gpointer data) {
                static_cast<FakePortal *>(data)->named = true;
            },
            nullptr, this, nullptr);
        return registration != 0 && runMainLoopUntil([&] { return named; });
    }

    // The new value is stored before the signal goes out, so a client that answers the signal by
    // reading again gets the same scheme. The null destination sends it to every listener.
    void change(std::uint32_t newScheme)
    {
        scheme = newScheme;
        g_dbus_connection_emit_signal(connection, nullptr, "/org/freedesktop/portal/desktop",
                                      "org.freedesktop.portal.Settings", "SettingChanged",
                                      g_variant_new("(ssv)", "org.freedesktop.appearance", "color-scheme",
                                                    g_variant_new_uint32(newScheme)),
                                      nullptr);
    }

    // Each step is guarded by itself because start() may have stopped partway. The name goes first
    // and the connection, which the other two calls need, last.
    ~FakePortal()
    {
        if (owner)
            g_bus_unown_name(owner);
        if (registration)
            g_dbus_connection_unregister_object(connection, registration);
        if (connection)
            g_object_unref(connection);
    }
};

} // namespace

TEST(Appearance, FollowsThePortalUnlessTheProgramChooses)
{
    FakePortal portal;
    if (!portal.start())
        GTEST_SKIP() << "no session bus to own the portal's name on";
    Platform::Appearance appearance;
    int changes = 0;
    appearance.signalChanged().connect([&] { ++changes; });
    // The portal starts out with scheme 1, so the appearance turns dark as soon as the first read
    // is answered, and that counts as one change.
    ASSERT_TRUE(runMainLoopUntil([&] { return appearance.isDark(); })) << "prefer-dark read at start";
    EXPECT_EQ(changes, 1);

    portal.change(2); // prefer light
    ASSERT_TRUE(runMainLoopUntil([&] { return !appearance.isDark(); }));
    EXPECT_EQ(changes, 2);

    appearance.setExplicitDark(true); // the Debug menu's choice wins
    EXPECT_TRUE(appearance.isDark());
    // The desktop's change still arrives and is remembered, as desktopPrefersDark() shows, but it
    // does not alter the appearance while the program's choice stands.
    portal.change(0);
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_TRUE(appearance.isDark());
    EXPECT_FALSE(appearance.desktopPrefersDark());
    appearance.setExplicitDark(false);
    EXPECT_FALSE(appearance.isDark());
    portal.change(1);
    // The appearance is expected to stay as it is, so there is no condition to wait for; the loop
    // runs for a fixed time to let the signal arrive.
    OrvelleTest::runMainLoopFor(0.3);
    EXPECT_FALSE(appearance.isDark());
    // Counted from here, since the explicit choices above may have added changes of their own.
    const int before = changes;
    // The answer is dark at once, without running the main loop, because the last scheme received,
    // 1, was kept.
    appearance.setExplicitDark(std::nullopt); // follows the desktop again: dark
    EXPECT_TRUE(appearance.isDark());
    EXPECT_EQ(changes, before + 1);
}

TEST(Appearance, WithoutAPortalTheToolkitSettingsSpeakAndAreToldTheResult)
{
    auto settings = Gtk::Settings::get_default();
    if (!settings)
        GTEST_SKIP() << "no display";
    // The preference is switched off first, so that the theme's name alone decides the next
    // result.
    settings->property_gtk_application_prefer_dark_theme() = false;
    settings->property_gtk_theme_name() = "Orvelle-Test-dark";
    Platform::Appearance appearance;
    EXPECT_TRUE(appearance.isDark()) << "a theme named dark";
    // Each setting is checked right after it is written, without running the main loop, so the
    // appearance has to take it up immediately.
    settings->property_gtk_theme_name() = "Orvelle-Test";
    EXPECT_FALSE(appearance.isDark());
    settings->property_gtk_application_prefer_dark_theme() = true;
    EXPECT_TRUE(appearance.isDark()) << "the dark preference";
    settings->property_gtk_application_prefer_dark_theme() = false;
    EXPECT_FALSE(appearance.isDark());

    // The program's own choice reaches the toolkit's windows, and leaves with it.
    appearance.setExplicitDark(true);
    EXPECT_TRUE(settings->property_gtk_application_prefer_dark_theme().get_value());
    appearance.setExplicitDark(std::nullopt);
    // The preference written for the program's choice must be withdrawn with it. If it stayed on,
    // it would be read back as the desktop's own wish and the appearance would remain dark.
    EXPECT_FALSE(appearance.isDark());
    EXPECT_FALSE(settings->property_gtk_application_prefer_dark_theme().get_value());
}
