/*
 * Sets, reads, lists and removes extended attributes on real files in temporary folders, using the
 * quarantine attribute throughout. The tests pin down three outcomes that callers must keep apart:
 * a value, a plain absence with no error, and a failure that fills in the error. They also hold
 * that symbolic links are treated as themselves, both for single calls and for the recursive
 * removal, which carries on when one file fails.
 */
#include "Platform/System/ExtendedAttributes.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Platform;
using OrvelleTest::writeFile;
namespace fs = std::filesystem;

namespace {

// Six raw bytes with no terminating zero; reading must give back exactly these.
const Data quarantineValue{'0', '0', '8', '1', ';', 'x'};

} // namespace

TEST(ExtendedAttributes, SetGetListRemoveRoundTrip)
{
    const fs::path file = OrvelleTest::makeTemporaryFolder("xattr") / "file";
    writeFile(file, "x");
    const std::string name = ExtendedAttributes::quarantineName;

    Error error;
    ASSERT_TRUE(ExtendedAttributes::set(file, name, quarantineValue, &error)) << error.message;
    EXPECT_EQ(ExtendedAttributes::get(file, name), quarantineValue);
    EXPECT_TRUE(ExtendedAttributes::has(file, name));
    const auto names = ExtendedAttributes::list(file);
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end());

    EXPECT_TRUE(ExtendedAttributes::remove(file, name));
    EXPECT_FALSE(ExtendedAttributes::has(file, name));
    // Removing what is not there is not a failure; reading it is a plain absence.
    error = {};
    EXPECT_TRUE(ExtendedAttributes::remove(file, name, &error));
    EXPECT_FALSE(ExtendedAttributes::get(file, name, &error));
    // An absent attribute and a failed read both give no value, so the untouched domain is what
    // tells them apart. The error was reset above to make this check count.
    EXPECT_TRUE(error.domain.empty());
}

TEST(ExtendedAttributes, MissingFileIsAnErrorNotAnAbsence)
{
    const fs::path missing = OrvelleTest::makeTemporaryFolder("xattr") / "missing";
    Error error;
    EXPECT_FALSE(ExtendedAttributes::get(missing, ExtendedAttributes::quarantineName, &error));
    EXPECT_EQ(error.domain, ExtendedAttributes::domain);
    EXPECT_EQ(error.code, ENOENT);
    // Without the reset, the ENOENT from the read could pass for one from the write.
    error = {};
    EXPECT_FALSE(
        ExtendedAttributes::set(missing, ExtendedAttributes::quarantineName, quarantineValue, &error));
    EXPECT_EQ(error.code, ENOENT);
}

// Only the target carries the attribute. A call that followed the link would find it there, and
// the removal through the link would strip it. Removal still succeeds, because the link has
// nothing to remove and that is not a failure.
TEST(ExtendedAttributes, LinksAreNeverFollowed)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("xattr");
    writeFile(folder / "target", "x");
    fs::create_symlink(folder / "target", folder / "link");
    ASSERT_TRUE(
        ExtendedAttributes::set(folder / "target", ExtendedAttributes::quarantineName, quarantineValue));
    EXPECT_FALSE(ExtendedAttributes::has(folder / "link", ExtendedAttributes::quarantineName));
    EXPECT_TRUE(ExtendedAttributes::remove(folder / "link", ExtendedAttributes::quarantineName));
    EXPECT_TRUE(ExtendedAttributes::has(folder / "target", ExtendedAttributes::quarantineName));
}

TEST(ExtendedAttributes, RecursiveRemovalReleasesTheTreeButNotLinkTargets)
{
    const fs::path root = OrvelleTest::makeTemporaryFolder("xattr");
    const fs::path outside = OrvelleTest::makeTemporaryFolder("outside");
    const fs::path app = root / "Game.app";
    writeFile(app / "Contents/MacOS/game", "bin");
    writeFile(app / "Contents/Resources/deep/a/b/data", "d");
    writeFile(outside / "kept", "k");
    // One link to a folder and one to a file: the walk must neither descend through the first nor
    // change the file behind the second.
    fs::create_symlink(outside, app / "Contents/Resources/outside-folder");
    fs::create_symlink(outside / "kept", app / "Contents/Resources/outside-file");
    const std::string name = ExtendedAttributes::quarantineName;
    // Marks folders as well as files, at several depths. Folders between them, such as
    // Contents/MacOS, stay unmarked, so the walk must go on below a folder that has nothing to
    // remove.
    const std::vector<fs::path> quarantined{app,
                                            app / "Contents",
                                            app / "Contents/MacOS/game",
                                            app / "Contents/Resources/deep/a/b/data",
                                            outside / "kept",
                                            outside};
    for (const auto &path : quarantined)
        ASSERT_TRUE(ExtendedAttributes::set(path, name, quarantineValue));

    Error error;
    EXPECT_TRUE(ExtendedAttributes::removeRecursively(app, name, &error)) << error.message;
    for (const auto &path : quarantined) {
        // Paths under the outside folder must still have the attribute and those in the bundle
        // must have lost it, so one flag serves as the expected value for both.
        const bool outsideTree = path.string().rfind(outside.string(), 0) == 0;
        EXPECT_EQ(ExtendedAttributes::has(path, name), outsideTree) << path;
    }
}

TEST(ExtendedAttributes, RecursiveRemovalGoesOnPastFailuresAndKeepsTheFirst)
{
    // Permission bits do not hold root back, so the removals below would succeed and there would
    // be no failure to observe.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may change attributes of read-only files";
    const fs::path root = OrvelleTest::makeTemporaryFolder("xattr");
    const std::string name = ExtendedAttributes::quarantineName;
    for (const char *file : {"a-locked", "b-open", "c-locked"}) {
        writeFile(root / file, "x");
        ASSERT_TRUE(ExtendedAttributes::set(root / file, name, quarantineValue));
    }
    // Without write permission the attribute cannot be removed, though the folder can still be
    // walked. Directory order is not guaranteed to be alphabetical; locking two of the three files
    // makes it likelier that a failure comes before b-open is reached.
    chmod((root / "a-locked").c_str(), 0444);
    chmod((root / "c-locked").c_str(), 0444);
    Error error;
    EXPECT_FALSE(ExtendedAttributes::removeRecursively(root, name, &error));
    // Shows that a failure did not end the walk: the overall result is false, yet the file that
    // could be changed was changed.
    EXPECT_FALSE(ExtendedAttributes::has(root / "b-open", name));
    EXPECT_EQ(error.domain, ExtendedAttributes::domain);
    EXPECT_FALSE(error.message.empty());
}
