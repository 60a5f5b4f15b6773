/*
 * Checks where the standard folders lie for a given environment, and how the folders that must be
 * private are created and kept. Variables are changed between calls in one process, so the
 * functions must read them on each call and not remember an earlier answer. The runtime folder and
 * the folder tree are also checked on disk, by mode and by kind.
 */
#include "Platform/Storage/StandardFolders.hpp"
#include "tests/support/EnvironmentOverride.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

using namespace Platform;
namespace fs = std::filesystem;

namespace {

using OrvelleTest::EnvironmentOverride;

// The mask keeps the set-id and sticky bits along with the permissions, so a stray one makes a
// comparison with 0700 fail. stat follows symbolic links, so the mode alone does not show whether
// the path is a link.
mode_t modeOf(const fs::path &path)
{
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(StandardFolders, FollowTheEnvironmentAtCallTime)
{
    // The test process runs in a temporary home (tests/support).
    const fs::path h = std::getenv("HOME");
    // The temporary home lies beside a "tmp" folder under one root, which is where tempDir() must
    // point.
    const fs::path root = h.parent_path();
    EXPECT_EQ(StandardFolders::home(), h);
    EXPECT_EQ(StandardFolders::preferencesFolder(), h / ".config/Orvelle");
    EXPECT_EQ(StandardFolders::dataHome(), h / ".local/share");
    EXPECT_EQ(StandardFolders::cacheHome(), h / ".cache");
    EXPECT_EQ(StandardFolders::userApplicationsFolder(), h / "Applications");
    EXPECT_EQ(StandardFolders::volumesFolder(), h / ".cache/orvelle/Volumes");
    EXPECT_EQ(StandardFolders::tempDir(), root / "tmp");

    // Unset, empty or relative XDG values fall back to the folders under $HOME.
    for (const char *value : {static_cast<const char *>(nullptr), "", "relative/path"}) {
        EnvironmentOverride config("XDG_CONFIG_HOME", value);
        EnvironmentOverride data("XDG_DATA_HOME", value);
        EnvironmentOverride cache("XDG_CACHE_HOME", value);
        EXPECT_EQ(StandardFolders::configHome(), h / ".config");
        EXPECT_EQ(StandardFolders::dataHome(), h / ".local/share");
        EXPECT_EQ(StandardFolders::cacheHome(), h / ".cache");
    }
    {
        EnvironmentOverride config("XDG_CONFIG_HOME", "/elsewhere/config");
        EXPECT_EQ(StandardFolders::preferencesFolder(), fs::path("/elsewhere/config/Orvelle"));
    }
    {
        // The variable is unset explicitly, so that a value from the surrounding environment
        // cannot hide the built-in default.
        EnvironmentOverride unset("ORVELLE_SYSTEM_APPLICATIONS", nullptr);
        EXPECT_EQ(StandardFolders::systemApplicationsFolder(), fs::path("/opt/Applications"));
    }
    EnvironmentOverride apps("ORVELLE_SYSTEM_APPLICATIONS", "/srv/apps");
    EXPECT_EQ(StandardFolders::systemApplicationsFolder(), fs::path("/srv/apps"));
}

TEST(StandardFolders, RuntimeFallbackIsAPrivateFolderOfThisUser)
{
    const fs::path temp = OrvelleTest::makeTemporaryFolder("runtime");
    EnvironmentOverride tmpdir("TMPDIR", temp.c_str());
    // Without XDG_RUNTIME_DIR the folder falls back to TMPDIR, here a fresh folder. The user
    // number in the name keeps users of a common temporary folder apart.
    EnvironmentOverride runtime("XDG_RUNTIME_DIR", nullptr);
    const fs::path expected = temp / ("orvelle-runtime-" + std::to_string(geteuid()));

    EXPECT_EQ(StandardFolders::runtimeDir(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    // A folder open to others is closed again; a planted link is never followed.
    chmod(expected.c_str(), 0777);
    EXPECT_EQ(StandardFolders::runtimeDir(), expected);
    EXPECT_EQ(modeOf(expected), 0700u);

    // The link takes the very name the fallback would use, so the name has to be free first.
    fs::remove(expected);
    const fs::path target = temp / "target";
    fs::create_directory(target);
    fs::create_directory_symlink(target, expected);
    const fs::path chosen = StandardFolders::runtimeDir();
    EXPECT_NE(chosen, expected);
    EXPECT_EQ(chosen.parent_path(), expected.parent_path());
    // symlink_status looks at the entry itself, so this proves a real folder and not another link.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(chosen)));
    EXPECT_EQ(modeOf(chosen), 0700u);
    // A second call must return the same substitute, or parts of the program would not meet in one
    // runtime folder.
    EXPECT_EQ(StandardFolders::runtimeDir(), chosen);
}

TEST(StandardFolders, CreateFolderTreeSetsTheModeAndRefusesFiles)
{
    const fs::path base = OrvelleTest::makeTemporaryFolder("tree");
    const fs::path deep = base / "a/b/c";
    ASSERT_TRUE(StandardFolders::createFolderTree(deep, 0700));
    EXPECT_EQ(modeOf(deep), 0700u);
    // Folders made on the way get the requested mode as well, not just the last one.
    EXPECT_EQ(modeOf(base / "a"), 0700u);
    EXPECT_TRUE(StandardFolders::createFolderTree(deep, 0700)); // already there

    std::FILE *file = std::fopen((base / "plain").c_str(), "w");
    std::fclose(file);
    auto result = StandardFolders::createFolderTree(base / "plain/sub");
    ASSERT_FALSE(result);
    // A plain file in the middle of the path is an error and is not replaced; the code is the
    // errno value.
    EXPECT_EQ(result.error().code, ENOTDIR);
    EXPECT_EQ(result.error().domain, "StandardFolders");
}
