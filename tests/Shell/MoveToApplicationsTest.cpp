// The move-to-applications prompt: what it shows where, and the move itself on real files.

#include "Client/Shell/VDMoveLocation.hpp"
#include "Client/Shell/VDMoveToApplications.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Bundle.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/BundleFixtures.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The starting point of the prompt cases: a bundle path chosen by the caller and a user whose own
// Applications folder is the install target. Fields not set here keep their defaults, and a case
// changes only what it is about.
VDMoveFacts facts(const std::string &bundlePath)
{
    VDMoveFacts f;
    f.bundlePath = bundlePath;
    f.applicationsFolders = {"/opt/Applications", "/home/u/Applications"};
    f.downloadsFolders = {"/home/u/Downloads"};
    f.installFolder = "/home/u/Applications";
    f.installFolderIsUsers = true;
    return f;
}

// One place and the prompt expected there. When show is false the texts are not compared, so
// noPrompt leaves them empty.
struct PromptCase {
    const char *name;
    std::function<void(VDMoveFacts &)> where;
    bool show;
    const char *title;
    const char *secondButton;
    bool suppressionBox;
    const char *messageEnd;
};

class MovePromptTest : public ::testing::TestWithParam<PromptCase> {};

TEST_P(MovePromptTest, ShowsWhatThePlaceCallsFor)
{
    const auto &c = GetParam();
    // The starting path lies in Downloads, so a case that changes nothing tests exactly that
    // place.
    VDMoveFacts f = facts("/home/u/Downloads/Orvelle.app");
    c.where(f);
    const VDMovePrompt prompt = VDMovePromptFor(f);
    // Ends the case on a mismatch, since the texts of a prompt that should not exist mean nothing.
    ASSERT_EQ(prompt.show, c.show);
    if (!c.show)
        return;
    EXPECT_EQ(prompt.title, c.title);
    EXPECT_EQ(prompt.secondButton, c.secondButton);
    EXPECT_EQ(prompt.suppressionBox, c.suppressionBox);
    EXPECT_EQ(prompt.moveButton, "Move to Applications Folder");
    // Compares just the end of the message, the part that changes with the reason for asking.
    EXPECT_TRUE(prompt.message.ends_with(c.messageEnd)) << prompt.message;
    // The bundle keeps its own name: /home/u/Downloads/Orvelle.app goes to
    // /home/u/Applications/Orvelle.app.
    EXPECT_EQ(prompt.destination, f.installFolder + "/" + fs::path(f.bundlePath).filename().string());
}

PromptCase noPrompt(const char *name, std::function<void(VDMoveFacts &)> where)
{
    return {name, std::move(where), false, "", "", false, ""};
}

// The optional question. The forced prompt's title has the same words without "Move to ... ?" as a
// question, so the question mark matters in the comparison.
constexpr const char *homeQuestion = "Move to Applications folder in your Home folder?";
constexpr const char *askEnd = "if you'd like.";
constexpr const char *downloadsEnd = "This will keep your Downloads folder uncluttered.";
constexpr const char *forcedEnd = "I can move myself there and start again.";

// An Applications folder counts as installed even when it is not in the configured list, as
// /srv/Applications shows. Lying inside another bundle cancels that, so the nested copy is asked
// about although its path starts with the user's Applications folder.
INSTANTIATE_TEST_SUITE_P(
    Places, MovePromptTest,
    ::testing::Values(
        noPrompt("Installed", [](auto &f) { f.bundlePath = "/home/u/Applications/Orvelle.app"; }),
        noPrompt("SystemFolder", [](auto &f) { f.bundlePath = "/opt/Applications/Orvelle.app"; }),
        noPrompt("AnyApplicationsFolder", [](auto &f) { f.bundlePath = "/srv/Applications/Orvelle.app"; }),
        PromptCase{"NestedInAnotherBundle",
                   [](auto &f) { f.bundlePath = "/home/u/Applications/Kit.app/Contents/Orvelle.app"; }, true,
                   homeQuestion, "Do Not Move", true, askEnd},
        PromptCase{"Downloads", [](auto &) {}, true, homeQuestion, "Do Not Move", true, downloadsEnd},
        PromptCase{"HomeFolder", [](auto &f) { f.bundlePath = "/home/u/Orvelle.app"; }, true, homeQuestion,
                   "Do Not Move", true, askEnd},
        PromptCase{"SystemInstallFolder",
                   [](auto &f) {
                       // With a shared install folder the title no longer speaks of the Home
                       // folder. The message still ends with the Downloads reason, because the
                       // bundle's own place has not changed.
                       f.installFolder = "/opt/Applications";
                       f.installFolderIsUsers = false;
                   },
                   true, "Move to Applications folder?", "Do Not Move", true, downloadsEnd},
        PromptCase{"NeedsAPassword", [](auto &f) { f.needsAuthorization = true; }, true, homeQuestion,
                   "Do Not Move", true, "Note that this will require an administrator password."},
        noPrompt("Suppressed", [](auto &f) { f.suppressed = true; }),
        noPrompt("SkippedForDebugging", [](auto &f) { f.skip = true; }),
        PromptCase{"ReadOnlyVolume",
                   [](auto &f) {
                       // The application cannot stay on a read-only volume, so the second button
                       // becomes Quit and there is no box to silence the prompt.
                       f.bundlePath = "/media/u/Orvelle/Orvelle.app";
                       f.readOnlyVolume = true;
                   },
                   true, "Move to Applications folder in your Home folder", "Quit", false, forcedEnd},
        PromptCase{"LoopImageInsistsEvenWhenSuppressed",
                   [](auto &f) {
                       f.bundlePath = "/media/u/Orvelle/Orvelle.app";
                       // readOnlyVolume is left alone here: a loop device is enough by itself to
                       // force the prompt.
                       f.loopDevice = "/dev/loop3";
                       f.suppressed = true;
                   },
                   true, "Move to Applications folder in your Home folder", "Quit", false, forcedEnd},
        noPrompt("ReadOnlyButInstalled",
                 [](auto &f) {
                     // Being installed outweighs the read-only volume, so a system folder mounted
                     // read-only brings up no prompt.
                     f.bundlePath = "/opt/Applications/Orvelle.app";
                     f.readOnlyVolume = true;
                 })),
    [](const auto &info) { return std::string(info.param.name); });

TEST(MoveLocationTest, FindsTheLoopDeviceHoldingThePath)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("mounts");
    const fs::path media = folder / "media" / "Orvelle Game";
    fs::create_directories(media / "Orvelle.app");
    // Copies the layout of the kernel's block device folder, where loop7/loop/backing_file names
    // the image behind /dev/loop7.
    fs::create_directories(folder / "sys" / "loop7" / "loop");
    // Ends with a newline, as the kernel writes it.
    std::ofstream(folder / "sys" / "loop7" / "loop" / "backing_file") << "/home/u/Orvelle.iso\n";
    std::string escaped = media.string();
    // mountinfo writes a blank in a path as \040, so the reader has to undo that before comparing.
    // Just the first blank is replaced, so the temporary folder's own path must not contain one.
    escaped.replace(escaped.find(' '), 1, "\\040");
    // In each line the fifth field is the mount point, and the device follows the file system type
    // after the lone dash. loop8 is mounted too, but has no entry in the sys folder made above.
    std::ofstream(folder / "mountinfo")
        << "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        << "90 22 7:7 / " << escaped << " ro,nosuid shared:50 - iso9660 /dev/loop7 ro\n"
        << "91 22 7:8 / " << (folder / "plain").string() << " rw shared:51 - ext4 /dev/loop8 rw\n";
    const std::string mountinfo = (folder / "mountinfo").string(), sys = (folder / "sys").string();
    // The root mount also contains this path, so the deeper mount has to win: loop7 and not sda1.
    EXPECT_EQ(VDContainingDiskImageDevice((media / "Orvelle.app").string(), mountinfo, sys), "/dev/loop7");
    // A loop without a backing file in sys, and the root file system, are no images.
    EXPECT_EQ(VDContainingDiskImageDevice((folder / "plain" / "x.app").string(), mountinfo, sys),
              std::nullopt);
    EXPECT_EQ(VDContainingDiskImageDevice("/home/u/Orvelle.app", mountinfo, sys), std::nullopt);
}

// The move on real files, with the prompt answered by the test.
class MoveFlowTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        home = OrvelleTest::makeTemporaryFolder("movehome");
        // The blank and the apostrophe would break a copy done through an unquoted shell command.
        downloads = home / "Down loads" / "It's here";
        applications = home / "Applications";
        fs::create_directories(downloads);
        fs::create_directories(applications);
        // The last argument, "app", marks this copy's executable, so a test can tell it from a
        // copy already at the destination.
        BundleFixtures::writeTree(
            downloads, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.53", "app"));
        // Answers at once from inside the call and keeps the prompt, so the whole flow has
        // finished by the time run returns.
        actions.ask = [this](const VDMovePrompt &prompt, std::function<void(std::int64_t, bool)> answer) {
            shown = prompt;
            answer(answerGiven, suppress);
        };
        actions.isRunning = [this](const std::string &) { return destinationRunning; };
        actions.activateRunning = [this](const std::string &path) { activated = path; };
        // Stands for a refused authorisation: it always reports an error and copies nothing.
        actions.authorisedCopy = [](const std::string &, const std::string &, bool &) {
            return std::optional<Platform::Error>(Platform::Error{"test", 1, "no", {}});
        };
        actions.showFailure = [this](const std::string &title) { failure = title; };
        // Relaunch, exit and terminate are only recorded; the real ones would end the test
        // process.
        actions.relaunch = [this](const std::string &path, const std::vector<std::string> &arguments) {
            relaunched = path;
            relaunchArguments = arguments;
        };
        actions.exit = [this](int status) { exited = status; };
        actions.terminate = [this] { ++terminated; };
    }
    void TearDown() override
    {
        // Ticking the box stores this key in the shared defaults, where it could silence prompts
        // in later tests.
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            "moveToApplicationsFolderAlertSuppress");
    }

    VDMoveFacts where() const
    {
        VDMoveFacts f;
        f.bundlePath = (downloads / "Orvelle.app").string();
        f.applicationsFolders = {applications.string()};
        // Names the parent of the folder that holds the bundle, so the bundle lies two levels
        // below the Downloads folder.
        f.downloadsFolders = {(home / "Down loads").string()};
        f.installFolder = applications.string();
        f.installFolderIsUsers = true;
        return f;
    }

    // Returns how often the start-up was told to go on: 1 when this copy keeps running, 0 when
    // another copy takes over or the client quits.
    int run(const VDMoveFacts &f)
    {
        int continued = 0;
        // The mover is a temporary and is gone after this line, which works because the stubs
        // above answer before run returns.
        VDMoveToApplications(actions).run(f, [&] { ++continued; });
        return continued;
    }

    fs::path home, downloads, applications;
    VDMoveToApplications::Actions actions;
    // Unless a test says otherwise, the user agrees to the move.
    std::int64_t answerGiven = VDMoveToApplications::moveAnswer;
    bool suppress = false;
    bool destinationRunning = false;
    std::optional<VDMovePrompt> shown;
    std::optional<std::string> activated, failure, relaunched;
    std::vector<std::string> relaunchArguments;
    std::optional<int> exited;
    int terminated = 0;
};

TEST_F(MoveFlowTest, MovesAPathWithABlankAndAnApostropheAndRelaunchesFromThere)
{
    // Zero because the relaunched copy does the rest of the start-up.
    EXPECT_EQ(run(where()), 0);
    const fs::path moved = applications / "Orvelle.app";
    EXPECT_TRUE(fs::exists(moved / "Contents" / "MacOS" / "orvelle"));
    EXPECT_FALSE(fs::exists(downloads / "Orvelle.app"));
    EXPECT_EQ(relaunched, moved.string());
    EXPECT_TRUE(relaunchArguments.empty());
    // One entry means that no half-made or temporary copy is left beside the moved bundle.
    EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 1);

    GKeyFile *entry = g_key_file_new();
    // The move also writes a desktop entry, which must name the new place and not the one the
    // client was started from.
    ASSERT_TRUE(g_key_file_load_from_file(entry, VDMoveToApplications::desktopEntryPath().c_str(),
                                          G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(entry, "Desktop Entry", "Exec", nullptr);
    gchar *mime = g_key_file_get_string(entry, "Desktop Entry", "MimeType", nullptr);
    gint argc = 0;
    gchar **argv = nullptr;
    // Splits the line by shell quoting rules, so a path quoted wrongly would give other words or a
    // wrong count.
    ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
    EXPECT_EQ(argc, 2);
    EXPECT_EQ(std::string(argv[0]), (moved / "Contents" / "MacOS" / "orvelle").string());
    // The launcher puts the opened address in place of %u, which is how links of the registered
    // scheme reach the client.
    EXPECT_EQ(std::string(argv[1]), "%u");
    // The semicolon belongs to the format: lists in desktop entries end with one.
    EXPECT_EQ(std::string(mime), "x-scheme-handler/orvelle;");
    g_strfreev(argv);
    g_free(exec);
    g_free(mime);
    g_key_file_free(entry);
}

TEST_F(MoveFlowTest, RunningDestinationIsActivatedInsteadOfCopied)
{
    // The copy at the destination is marked "running", so overwriting it would show in its
    // executable.
    BundleFixtures::writeTree(
        applications, BundleFixtures::bundleEntries("Orvelle", "net.orvelle.client", "2.7.50", "running"));
    destinationRunning = true;
    EXPECT_EQ(run(where()), 0);
    EXPECT_EQ(activated, (applications / "Orvelle.app").string());
    // Status 0: handing over to the running copy is a normal end, not an error.
    EXPECT_EQ(exited, 0);
    EXPECT_FALSE(relaunched);
    EXPECT_TRUE(fs::exists(downloads / "Orvelle.app"));
    std::ifstream executable(applications / "Orvelle.app/Contents/MacOS/orvelle");
    std::string text;
    executable >> text;
    // Still the destination's own text and not "app", so no file was copied over the running
    // client.
    EXPECT_EQ(text, "running");
}

TEST_F(MoveFlowTest, FailedCopyKeepsTheApplicationAndGoesOn)
{
    // A FIFO cannot be copied: the copy fails half-way, whoever runs the test.
    ASSERT_EQ(mkfifo((downloads / "Orvelle.app/Contents/pipe").c_str(), 0600), 0);
    // A failed move must not keep the user out, so the start-up goes on from the old place.
    EXPECT_EQ(run(where()), 1);
    EXPECT_EQ(failure, "Could not move to Applications folder");
    EXPECT_TRUE(fs::exists(downloads / "Orvelle.app/Contents/MacOS/orvelle"));
    EXPECT_FALSE(relaunched);
    // What was copied before the failure has been removed again; a partial bundle left here could
    // be taken for an installed one.
    EXPECT_TRUE(fs::is_empty(applications));
}

TEST_F(MoveFlowTest, DoNotMoveWithTheBoxTickedStopsLaterPrompts)
{
    // The answer of the second button, which reads Do Not Move here and Quit in the forced prompt
    // below.
    answerGiven = 1001;
    suppress = true;
    EXPECT_EQ(run(where()), 1);
    // The choice is stored even though nothing was moved.
    EXPECT_TRUE(
        Platform::UserDefaults::standardUserDefaults().boolForKey("moveToApplicationsFolderAlertSuppress"));
    EXPECT_TRUE(fs::exists(downloads / "Orvelle.app"));

    VDMoveFacts forced = where();
    forced.readOnlyVolume = true;
    // Forgets the first prompt, so the assertion below proves that a second one was really shown.
    shown.reset();
    EXPECT_EQ(run(forced), 0);
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->forced);
    // The same answer now ends the client instead of letting it go on, because a forced prompt
    // offers no way to stay.
    EXPECT_EQ(terminated, 1);
}

TEST_F(MoveFlowTest, FromALoopImageTheNewCopyIsToldToLetGoOfIt)
{
    VDMoveFacts f = where();
    f.loopDevice = "/dev/loop9";
    EXPECT_EQ(run(f), 0);
    // The old copy runs from the image and so cannot detach it itself; the device is passed on for
    // the new copy to release.
    EXPECT_EQ(relaunchArguments, (std::vector<std::string>{"-detachLoopDevice", "/dev/loop9"}));
    // The image is read-only: the old copy stays where it is.
    EXPECT_TRUE(fs::exists(downloads / "Orvelle.app"));
}

TEST(MovePromptWindowTest, BothPromptsInARealDialog)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    // Takes the application's real ask action in place of the stub, so actual dialogs are built.
    const auto ask = VDMoveToApplications::Actions::forApplication().ask;
    for (const bool forced : {false, true}) {
        VDMoveFacts f = facts("/home/u/Downloads/Orvelle.app");
        f.readOnlyVolume = forced;
        std::optional<std::int64_t> answer;
        ask(VDMovePromptFor(f), [&](std::int64_t a, bool) { answer = a; });
        // Gives the dialog time to appear and be drawn, which the search below and the screenshot
        // depend on.
        OrvelleTest::runMainLoopFor(0.4);
        Gtk::Window *dialog = nullptr;
        // ask returns no window, so the dialog is looked for among all toplevels. Hidden ones are
        // skipped, since the dialog of the first round may still be listed.
        for (Gtk::Window *window : Gtk::Window::list_toplevels())
            if (auto *message = dynamic_cast<Gtk::MessageDialog *>(window); message && message->get_visible())
                dialog = message;
        ASSERT_NE(dialog, nullptr);
        PlatformUITest::saveScreenshot(*dialog, nullptr, forced ? "move-prompt-forced" : "move-prompt");
        // Dismisses the dialog as Cancel, without pressing a button.
        static_cast<Gtk::Dialog *>(dialog)->response(Gtk::ResponseType::CANCEL);
        OrvelleTest::runMainLoopFor(0.05);
        // Cancelling counts as the second button in both prompts, so dismissing one can never
        // start a move.
        EXPECT_EQ(answer, 1001);
    }
}

} // namespace
