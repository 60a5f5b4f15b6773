/*
 * Settles one dark or light answer from an explicit choice, the settings portal and the toolkit's
 * settings, in that order. Toolkit and portal changes meet in setDesktopDark(), the program's
 * choice enters through setExplicitDark(), and both emit the signal only when isDark() flips. The
 * class listens to its own signal to write the result back to the toolkit, and writingToolkit_
 * keeps that write from being taken for the desktop's wish. The toolkit is read first, so there is
 * an answer before the portal's asynchronous reply.
 */
#include "Platform/UI/Appearance.hpp"

#include <giomm.h>
#include <gtkmm/settings.h>

#include <algorithm>
#include <cctype>

namespace Platform {

namespace {

constexpr const char *portalName = "org.freedesktop.portal.Desktop";
constexpr const char *portalPath = "/org/freedesktop/portal/desktop";
constexpr const char *settingsInterface = "org.freedesktop.portal.Settings";
constexpr const char *appearanceNamespace = "org.freedesktop.appearance";
constexpr const char *colorSchemeKey = "color-scheme";

// The portal wraps the value once (ReadOne) or twice (the older Read).
std::optional<std::uint32_t> colorScheme(GVariant *value)
{
    // A reference of its own lets the loop release each layer alike and leaves the caller's value
    // untouched. A uint32 1 wrapped twice takes two rounds to reach; a value of another type gives
    // nullopt.
    GVariant *inner = g_variant_ref(value);
    while (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_VARIANT)) {
        GVariant *next = g_variant_get_variant(inner);
        g_variant_unref(inner);
        inner = next;
    }
    std::optional<std::uint32_t> result;
    if (inner && g_variant_is_of_type(inner, G_VARIANT_TYPE_UINT32))
        result = g_variant_get_uint32(inner);
    if (inner)
        g_variant_unref(inner);
    return result;
}

} // namespace

// Holds the bus subscription and also marks whether the owner still lives: the callbacks keep only
// a weak_ptr to it, which expires with the Appearance. A subscription of 0 means none was made, as
// when the bus could not be reached.
struct Appearance::Portal {
    Glib::RefPtr<Gio::DBus::Connection> connection;
    guint subscription = 0;
    ~Portal()
    {
        if (connection && subscription)
            connection->signal_unsubscribe(subscription);
    }
};

Appearance &Appearance::shared()
{
    static Appearance *appearance = new Appearance; // lives as long as the process
    return *appearance;
}

Appearance::Appearance()
{
    startFollowingToolkit();
    startFollowingPortal();
}

static bool themeNameSaysDark(std::string name)
{
    // The cast to unsigned char matters: std::tolower is undefined for the negative values that
    // bytes of a non-ASCII name may have.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // "Adwaita-dark", "Yaru-dark", "Breeze Dark", "Theme:dark".
    return name.find("dark") != std::string::npos;
}

void Appearance::startFollowingToolkit()
{
    auto settings = Gtk::Settings::get_default();
    if (!settings)
        return; // no display (tests without one): nothing to follow
    // Read before applyToToolkit() is connected, so this first answer is not written back to the
    // settings it came from.
    toolkitChanged();
    toolkitConnections_.push_back(settings->property_gtk_application_prefer_dark_theme().signal_changed().connect(
        [this] { toolkitChanged(); }));
    toolkitConnections_.push_back(
        settings->property_gtk_theme_name().signal_changed().connect([this] { toolkitChanged(); }));
    changed_.connect([this] { applyToToolkit(); });
}

Appearance::~Appearance()
{
    // The settings object belongs to the display and can outlive this one, while its handlers
    // capture this.
    for (auto &connection : toolkitConnections_)
        connection.disconnect();
}

void Appearance::toolkitChanged()
{
    // set_value() in applyToToolkit() notifies before it returns and lands here. Without this
    // check an explicit dark choice would be stored as the toolkit's preference and would remain
    // after the choice is cleared.
    if (writingToolkit_)
        return;
    auto settings = Gtk::Settings::get_default();
    if (!settings)
        return;
    toolkitPrefersDark_ = settings->property_gtk_application_prefer_dark_theme().get_value() ||
                          themeNameSaysDark(settings->property_gtk_theme_name().get_value());
    // The toolkit's answer is stored even while the portal decides, because the portal may later
    // go back to "no preference".
    if (!portalAnswered_)
        setDesktopDark(toolkitPrefersDark_);
}

void Appearance::applyToToolkit()
{
    auto settings = Gtk::Settings::get_default();
    // Writing only a differing value spares the toolkit a needless notification.
    if (!settings || settings->property_gtk_application_prefer_dark_theme().get_value() == isDark())
        return;
    writingToolkit_ = true;
    settings->property_gtk_application_prefer_dark_theme().set_value(isDark());
    writingToolkit_ = false;
}

bool Appearance::isDark() const
{
    return explicitDark_.value_or(desktopDark_);
}

void Appearance::setExplicitDark(std::optional<bool> dark)
{
    const bool was = isDark();
    explicitDark_ = dark;
    // Compares results, not inputs: on a dark desktop, choosing dark emits nothing, and choosing
    // light afterwards emits once.
    if (isDark() != was)
        changed_.emit();
}

void Appearance::setDesktopDark(bool dark)
{
    const bool was = isDark();
    desktopDark_ = dark;
    if (isDark() != was)
        changed_.emit();
}

void Appearance::startFollowingPortal()
{
    Gio::init();
    portal_ = std::make_shared<Portal>();
    try {
        portal_->connection = Gio::DBus::Connection::get_sync(Gio::DBus::BusType::SESSION);
    } catch (const Glib::Error &) {
        return; // no session bus: the desktop counts as light
    }
    // Weak on purpose: a shared_ptr held by the handler would keep the Portal alive through its
    // own subscription, and its destructor would never unsubscribe.
    std::weak_ptr<Portal> weak = portal_;
    portal_->subscription = portal_->connection->signal_subscribe(
        [this, weak](const Glib::RefPtr<Gio::DBus::Connection> &, const Glib::ustring &,
                     const Glib::ustring &, const Glib::ustring &, const Glib::ustring &,
                     const Glib::VariantContainerBase &parameters) {
            if (weak.expired() || !parameters.gobj())
                return;
            const gchar *ns = nullptr;
            const gchar *key = nullptr;
            GVariant *value = nullptr;
            // "&s" lends strings that belong to parameters and must not be freed; "v" returns a
            // new reference, released at the end of the handler.
            g_variant_get(const_cast<GVariant *>(parameters.gobj()), "(&s&sv)", &ns, &key, &value);
            if (value && g_strcmp0(ns, appearanceNamespace) == 0 && g_strcmp0(key, colorSchemeKey) == 0)
                if (const auto scheme = colorScheme(value)) {
                    // 0 is "no preference": the toolkit's settings decide.
                    portalAnswered_ = *scheme != 0;
                    // 1 is dark and any other non-zero value light; with 0 the stored toolkit
                    // answer returns.
                    setDesktopDark(portalAnswered_ ? *scheme == 1 : toolkitPrefersDark_);
                }
            if (value)
                g_variant_unref(value);
        },
        portalName, settingsInterface, "SettingChanged", portalPath);

    // The current value is asked for after subscribing, so a change between the two steps is not
    // missed.
    auto parameters =
        Glib::VariantContainerBase::create_tuple({Glib::Variant<Glib::ustring>::create(appearanceNamespace),
                                                  Glib::Variant<Glib::ustring>::create(colorSchemeKey)});
    auto connection = portal_->connection;
    // The captured connection stays valid for call_finish() even when the Appearance is gone by
    // then. The reply is collected first, and this is touched only after the weak pointer is
    // checked. The wait ends after 2000 milliseconds with an error, caught below.
    connection->call(
        portalPath, settingsInterface, "ReadOne", parameters,
        [this, weak, connection](const Glib::RefPtr<Gio::AsyncResult> &result) {
            try {
                auto answer = connection->call_finish(result);
                if (weak.expired() || !answer.gobj() || g_variant_n_children(answer.gobj()) < 1)
                    return;
                GVariant *child = g_variant_get_child_value(answer.gobj(), 0);
                // A reply of 0 changes nothing, since the toolkit's answer is already in force.
                if (const auto scheme = colorScheme(child); scheme && *scheme != 0) {
                    portalAnswered_ = true;
                    setDesktopDark(*scheme == 1);
                }
                g_variant_unref(child);
            } catch (const Glib::Error &) {
                // No portal, or one without the setting: light.
            }
        },
        portalName, 2000);
}

} // namespace Platform
