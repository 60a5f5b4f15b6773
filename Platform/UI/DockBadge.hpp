#pragma once
// The launcher's badge of the application: a count and a progress, published as the
// com.canonical.Unity.LauncherEntry "Update" signal on the session bus (docks and panels
// that follow it show them on the application's icon). Main thread.

#include <cstdint>
#include <string>

namespace Platform {

class DockBadge {
  public:
    static constexpr const char *interfaceName = "com.canonical.Unity.LauncherEntry";
    static constexpr const char *objectPath = "/net/orvelle/LauncherEntry";

    // desktopFileName: "net.orvelle.client.desktop"; the entry is "application://" + it.
    explicit DockBadge(std::string desktopFileName);

    // False when there is no session bus or the signal could not be sent.
    bool publish(std::int64_t count, bool countVisible, double progress, bool progressVisible) const;

    std::string applicationURI() const { return "application://" + desktopFileName_; }

  private:
    std::string desktopFileName_;
};

} // namespace Platform
