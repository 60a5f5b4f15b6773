#pragma once
// The helper as a login item: an XDG autostart entry that starts the running helper's
// executable without arguments.

#include <string>

class LoginItems {
  public:
    // The helper program the entry must start.
    explicit LoginItems(std::string helperExecutable);
    // The running program's executable.
    static LoginItems forRunningHelper();

    // The entry exists, is neither hidden nor disabled, and starts this helper.
    bool appPathFoundInLoginItems() const;
    void addAppToLoginItems() const;
    // Removes our entry and the one of the former name.
    void deleteAppFromLoginItems() const;

  private:
    std::string executable_;
};
