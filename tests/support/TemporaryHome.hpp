#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OrvelleTest {

// Points HOME, the XDG folders and TMPDIR at a new temporary folder for the life of the
// object, and removes the folder afterwards; the earlier values come back with it, so a later
// test in the same process does not point at a removed folder.
class TemporaryHome {
  public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    const std::filesystem::path &path() const { return root_; }

  private:
    void set(const char *name, const std::string &value);

    std::filesystem::path root_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A new empty folder inside the current temporary home.
std::filesystem::path makeTemporaryFolder(const std::string &prefix = "t");

} // namespace OrvelleTest
