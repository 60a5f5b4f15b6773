#pragma once
// The real orvelle-replace run as root in a private mount namespace: a test folder is mounted
// over the folders of the fixed destinations the program was built with, so it can install
// there without touching the machine's own. Needs root and unshare(1); unavailableReason()
// says why not otherwise, for GTEST_SKIP.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace OrvelleTest {

class ReplacerNamespace {
  public:
    // Empty when the namespace can be made here.
    static std::string unavailableReason();
    static std::filesystem::path replaceProgram();

    ReplacerNamespace();
    ~ReplacerNamespace();
    ReplacerNamespace(const ReplacerNamespace &) = delete;
    ReplacerNamespace &operator=(const ReplacerNamespace &) = delete;

    // The destinations as the program sees them: the installed bundle's, then the system
    // Applications folder's. Their folders exist (root's, 0755) inside the namespace.
    const std::vector<std::filesystem::path> &destinations() const { return destinations_; }
    // Where the test sees a path that lies below a destination's folder inside the namespace.
    std::filesystem::path outside(const std::filesystem::path &inside) const;
    // A new folder of the user's (0755) that she can reach, gone with the namespace.
    std::filesystem::path folderOf(uid_t user, const std::string &name) const;

    // Runs the command in a new namespace with the test folders mounted: its exit status, and
    // its standard error and output.
    int run(const std::vector<std::string> &command, std::string *errors = nullptr,
            std::string *output = nullptr) const;
    // The same command line, to be started some other way.
    std::vector<std::string> commandLine(const std::vector<std::string> &command) const;

  private:
    struct Mount {
        std::filesystem::path folder; // the test's
        std::filesystem::path point;  // what it stands for inside
    };
    std::filesystem::path root_;
    std::vector<Mount> mounts_;
    std::vector<std::filesystem::path> destinations_;
};

// Single quotes for sh.
std::string shellQuoted(const std::string &word);

} // namespace OrvelleTest
