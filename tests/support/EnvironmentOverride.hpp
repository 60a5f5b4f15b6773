#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace OrvelleTest {

// Sets or clears an environment variable for one scope (null clears it), and puts it back as
// it was at the scope's end.
class EnvironmentOverride {
  public:
    EnvironmentOverride(const char *name, const char *value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvironmentOverride()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    EnvironmentOverride(const EnvironmentOverride &) = delete;
    EnvironmentOverride &operator=(const EnvironmentOverride &) = delete;

  private:
    const char *name_;
    std::optional<std::string> old_;
};

} // namespace OrvelleTest
