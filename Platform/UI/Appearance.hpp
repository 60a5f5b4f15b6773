#pragma once
// Whether the application looks dark: the program's own light/dark choice when one is set
// (the Debug menu, tests), else the desktop's preference from the settings portal
// ("org.freedesktop.appearance" "color-scheme" 1 = prefer dark), followed while running.
// Without a portal answer, GTK's own settings speak for the desktop: the
// "gtk-application-prefer-dark-theme" setting or a theme whose name says dark. The toolkit's
// windows (sheets, dialogs) are told the result, so they look as the rest does. Main thread only.

#include <memory>
#include <optional>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <vector>

namespace Platform {

class Appearance {
  public:
    static Appearance &shared();
    // A separate follower (tests); the application uses shared().
    Appearance();
    ~Appearance();
    Appearance(const Appearance &) = delete;
    Appearance &operator=(const Appearance &) = delete;

    bool isDark() const;
    // nullopt follows the desktop again.
    void setExplicitDark(std::optional<bool> dark);
    std::optional<bool> explicitDark() const { return explicitDark_; }
    // The desktop's answer as last read (false until the portal answered).
    bool desktopPrefersDark() const { return desktopDark_; }

    // Emitted whenever isDark() may have changed.
    sigc::signal<void()> &signalChanged() { return changed_; }

  private:
    void startFollowingPortal();
    void startFollowingToolkit();
    void setDesktopDark(bool dark);
    // The toolkit settings' answer, used while the portal has given none.
    void toolkitChanged();
    void applyToToolkit();

    std::optional<bool> explicitDark_;
    bool desktopDark_ = false;
    bool portalAnswered_ = false;
    // What the toolkit's settings said before we told them ours.
    bool toolkitPrefersDark_ = false;
    bool writingToolkit_ = false;
    std::vector<sigc::connection> toolkitConnections_;
    sigc::signal<void()> changed_;
    struct Portal;
    std::shared_ptr<Portal> portal_;
};

} // namespace Platform
