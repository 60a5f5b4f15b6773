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
    setenv("HOME", (root_ / "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root_ / "home/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root_ / "home/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root_ / "home/.cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
    setenv("TMPDIR", (root_ / "tmp").c_str(), 1);
    // Tests run as root on CI machines: keep the system applications folder in the home too.
    setenv("ORVELLE_SYSTEM_APPLICATIONS", (root_ / "Applications").c_str(), 1);
    // GLib reads these at first use; tests must not touch the real desktop settings.
    setenv("GSETTINGS_BACKEND", "memory", 1);
    setenv("GIO_USE_VFS", "local", 1);
}

TemporaryHome::~TemporaryHome()
{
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
