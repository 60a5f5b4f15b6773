#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace OrvelleTest {

TemporaryHome::TemporaryHome()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "orvelle-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary home");
    root_ = pattern;
    for (const char *sub : {"home", "home/.config", "home/.local/share", "home/.cache", "runtime", "tmp"})
        std::filesystem::create_directories(root_ / sub);
    std::filesystem::permissions(root_ / "runtime", std::filesystem::perms::owner_all);
    set("HOME", (root_ / "home").string());
    set("XDG_CONFIG_HOME", (root_ / "home/.config").string());
    set("XDG_DATA_HOME", (root_ / "home/.local/share").string());
    set("XDG_CACHE_HOME", (root_ / "home/.cache").string());
    set("XDG_STATE_HOME", (root_ / "home/.local/state").string());
    set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    set("TMPDIR", (root_ / "tmp").string());
    // Tests run as root on CI machines: keep the system applications folder in the home too.
    set("ORVELLE_SYSTEM_APPLICATIONS", (root_ / "Applications").string());
    // GLib reads these at first use; tests must not touch the real desktop settings.
    set("GSETTINGS_BACKEND", "memory");
    set("GIO_USE_VFS", "local");
    // Nor the accessibility bus: its daemon is the user's, shared by every session on the
    // machine, and outlives none of them reliably.
    set("GTK_A11Y", "none");
}

void TemporaryHome::set(const char *name, const std::string &value)
{
    const char *before = std::getenv(name);
    saved_.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
    setenv(name, value.c_str(), 1);
}

TemporaryHome::~TemporaryHome()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

std::filesystem::path makeTemporaryFolder(const std::string &prefix)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    return pattern;
}

} // namespace OrvelleTest
