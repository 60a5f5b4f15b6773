/*
 * Tests the decisions behind the application chooser as plain functions on paths, with no dialog
 * on screen. The paths cover a typed tilde, a spot inside a bundle, and a final choice that is
 * accepted, refused or opened as a folder under the caller's rule. Real bundles and folders are
 * made on disk for the last two.
 */
#include "Client/LibraryViews/VDFileChooserAppChooser.hpp"
#include "tests/Library/LibraryFixture.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <glibmm/miscutils.h>
#include <gtest/gtest.h>

namespace OrvelleTest {
namespace {

namespace fs = std::filesystem;
using Choice = VDFileChooserAppChooser::Choice;

// The using declaration makes the fixture's helper public here, so plain tests can call it without
// deriving from the fixture.
struct Bundles : LibraryFixture {
    using LibraryFixture::makeApp;
};

TEST(AppChooserDecisionTest, ChosenPathUnderTheCallersRule)
{
    const fs::path root = makeTemporaryFolder("apps");
    const auto app = Bundles::makeApp(root / "Game.app", "com.example.game");
    const auto client = Bundles::makeApp(root / "Orvelle.app", "net.orvelle.client");
    fs::create_directories(root / "Folder");

    VDAppChooserRequest request;
    // The rule turns down the client's path alone. The folder passes it as well but is no
    // application, so it is opened rather than accepted.
    request.shouldEnable = [&](const std::string &path) { return path != client; };
    struct Row {
        std::string path;
        Choice choice;
    } rows[] = {
        {app, Choice::Accept},
        {(root / "Folder").string(), Choice::OpenFolder},
        {client, Choice::Refuse},
    };
    for (const auto &row : rows)
        EXPECT_EQ(VDFileChooserAppChooser::decide(request, row.path), row.choice) << row.path;
    // A request without a rule takes the same path that was refused above; the empty function must
    // not be called.
    EXPECT_EQ(VDFileChooserAppChooser::decide(VDAppChooserRequest{}, client), Choice::Accept);
}

TEST(AppChooserDecisionTest, AnythingPickedInsideABundleChoosesTheBundle)
{
    const fs::path root = makeTemporaryFolder("inside");
    const auto app = Bundles::makeApp(root / "Games/Game.app", "com.example.game");
    fs::create_directories(root / "Fake.app.d");
    // A file deep in the bundle leads back up to the bundle's own folder. A path with no bundle
    // around it comes back unchanged, as the Games folder does below.
    EXPECT_EQ(VDFileChooserAppChooser::enclosingBundle(app + "/Contents/Info.plist"), app);
    EXPECT_EQ(VDFileChooserAppChooser::enclosingBundle(app), app);
    EXPECT_EQ(VDFileChooserAppChooser::enclosingBundle((root / "Games").string()), (root / "Games").string());
    // A name that only contains ".app" is no bundle.
    EXPECT_EQ(VDFileChooserAppChooser::enclosingBundle((root / "Fake.app.d").string()),
              (root / "Fake.app.d").string());
}

TEST(AppChooserDecisionTest, TypedTildeIsTheHomeFolder)
{
    const std::string home = Glib::get_home_dir();
    EXPECT_EQ(VDFileChooserAppChooser::expandTilde("~/Applications/Game.app"),
              home + "/Applications/Game.app");
    EXPECT_EQ(VDFileChooserAppChooser::expandTilde("~"), home);
    // The tilde stands for the home folder at the start of a path; further in, it is an ordinary
    // name.
    EXPECT_EQ(VDFileChooserAppChooser::expandTilde("/opt/~/x"), "/opt/~/x");
}

} // namespace
} // namespace OrvelleTest
