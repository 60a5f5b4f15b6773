#pragma once
// Whether the application looks dark: the program's own light/dark choice when one is set
// (the Debug menu, tests), else the desktop's preference from the settings portal
// ("org.freedesktop.appearance" "color-scheme" 1 = prefer dark), followed while running.
// Without a portal the desktop counts as light. Main thread only.

#include <memory>
#include <optional>
#include <sigc++/signal.h>

namespace Platform {

class Appearance {
  public:
    static Appearance &shared();
    // A separate follower (tests); the application uses shared().
    Appearance();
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
    void setDesktopDark(bool dark);

    std::optional<bool> explicitDark_;
    bool desktopDark_ = false;
    sigc::signal<void()> changed_;
    struct Portal;
    std::shared_ptr<Portal> portal_;
};

} // namespace Platform
