#pragma once

#include <filesystem>

namespace OrvelleTest {

// Points HOME, the XDG folders and TMPDIR at a new temporary folder for the life of the
// object, and removes the folder afterwards.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome &) = delete;
    TemporaryHome &operator=(const TemporaryHome &) = delete;

    const std::filesystem::path &path() const { return root_; }

private:
    std::filesystem::path root_;
};

// A new empty folder inside the current temporary home.
std::filesystem::path makeTemporaryFolder(const std::string &prefix = "t");

} // namespace OrvelleTest
