#pragma once
// A temporary home for one test that gives the process its previous home back afterwards,
// so tests after it still find their folders.

#include "tests/support/TemporaryHome.hpp"

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace HelperTest {

class SavedEnvironment {
  public:
    SavedEnvironment()
    {
        for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "XDG_RUNTIME_DIR", "TMPDIR", "ORVELLE_SYSTEM_APPLICATIONS"}) {
            const char *value = std::getenv(name);
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
    }
    ~SavedEnvironment()
    {
        for (const auto &[name, value] : saved_) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }

  private:
    std::map<std::string, std::optional<std::string>> saved_;
};

class ScopedHome {
  public:
    const std::filesystem::path &path() const { return home_.path(); }

  private:
    SavedEnvironment saved_; // restored after the home is gone
    OrvelleTest::TemporaryHome home_;
};

} // namespace HelperTest
