// Desktop launchers of games (hostile titles and ids run nothing else), the shell's
// favourites, removal handed to the main thread, and choosing another application.

#include "tests/Library/LibraryFixture.hpp"

#include "Client/Library/VDAppChooser.hpp"
#include "Client/Library/VDGameLauncherWriter.hpp"
#include "Platform/System/ShellFavorites.hpp"

#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <thread>

namespace OrvelleTest {
namespace {

// Answers inside chooseApp itself, so whatever the manager does with the choice has happened by
// the time changeAppForProductDict returns and no main loop has to run. An empty choice plays the
// user who cancels.
class ScriptedChooser final : public VDAppChooser {
public:
    std::optional<std::string> choice;
    std::vector<VDAppChooserRequest> requests;
    void chooseApp(const VDAppChooserRequest &request, std::function<void(std::optional<std::string>)> done) override
    {
        requests.push_back(request);
        done(choice);
    }
};

// The launcher's Name and command line as a desktop reads them.
struct ReadLauncher {
    std::string name;
    std::vector<std::string> argv;
    std::string icon;
};

// Reads through GLib's key file and shell parsers rather than by string comparison, so a badly
// escaped title or command shows up as a different name or a different argument list. A file that
// does not load fails the test but still returns an empty result.
ReadLauncher readLauncher(const fs::path &path)
{
    ReadLauncher read;
    GKeyFile *file = g_key_file_new();
    EXPECT_TRUE(g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) << path;
    // The key file parser undoes escapes such as \n, so a title holding a line break can be
    // compared with the original. A missing key gives null, which becomes an empty string below.
    gchar *name = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Name", nullptr);
    gchar *exec = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Exec", nullptr);
    gchar *icon = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, "Icon", nullptr);
    read.name = name ? name : "";
    read.icon = icon ? icon : "";
    gchar **argv = nullptr;
    // Exec's quoting is the shell's double-quote rule with '%%' for a percent sign.
    std::string line = exec ? exec : "";
    // Erasing one sign leaves its twin at the same index, and the search resumes one past it so
    // the twin is not paired again. "%%%%" thus becomes "%%", not "%".
    for (std::size_t at = line.find("%%"); at != std::string::npos; at = line.find("%%", at + 1))
        line.erase(at, 1);
    // The parser splits and unquotes but expands no variables or substitutions, so "$HOME" in the
    // program path must come back literally. If the line cannot be parsed, argv stays null and the
    // list stays empty, which g_strfreev accepts.
    if (g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr))
        for (gchar **arg = argv; *arg; ++arg)
            read.argv.emplace_back(*arg);
    g_strfreev(argv);
    g_free(name);
    g_free(exec);
    g_free(icon);
    g_key_file_free(file);
    return read;
}

// Keeps launchers in a temporary folder and favourites in memory, so the tests leave the desktop
// of whoever runs them alone.
class Shortcuts : public LibraryFixture {
protected:
    void SetUp() override
    {
        LibraryFixture::SetUp();
        // A settings schema of the shell's favourites, in memory.
        std::ofstream(schemas / "org.gnome.shell.gschema.xml")
            << "<schemalist><schema id=\"org.gnome.shell\" path=\"/org/gnome/shell/\">"
               "<key name=\"favorite-apps\" type=\"as\"><default>['firefox.desktop']</default></key>"
               "</schema></schemalist>";
        // GSettings reads the compiled form of a schema folder, not the XML. The temporary stream
        // above is closed at the end of its statement, so the file is complete before the compiler
        // starts.
        ASSERT_EQ(std::system(("glib-compile-schemas " + schemas.string()).c_str()), 0);
        // Values written to this backend live in the process alone. The reference returned here
        // belongs to this function, which drops it once the favourites have been built.
        GSettingsBackend *backend = g_memory_settings_backend_new();
        favorites = std::make_unique<Platform::ShellFavorites>(schemas.string(), backend);
        g_object_unref(backend);
        ASSERT_TRUE(favorites->isAvailable());
        // The writer borrows the favourites by plain pointer, so they are built first, and being
        // declared first they also outlive it. The space and the dollar sign in the program path
        // make the quoting matter: it must read back as one argument.
        writer = std::make_unique<VDGameLauncherWriter>(VDGameLauncherWriter::Configuration{
            applications, {"/opt/Orvelle $HOME/bin/orvelle"}, favorites.get()});
        rebuild();
    }

    // A manager over the fixture's list whose launchers and chooser are ours.
    void rebuild()
    {
        VDGameManagerContext context;
        context.gameController = &list;
        context.installs = &installs;
        // The alert is recorded before its completion runs, because the completion may raise the
        // next alert within the same call. The recorded titles therefore stand in the order a user
        // would meet them.
        context.alerts = [this](VDLibraryAlert alert) {
            alerts.push_back(alert);
            if (answer && alert.completion)
                alert.completion(*answer);
        };
        context.launchers = writer.get();
        context.appChooser = &chooser;
        manager = std::make_unique<VDGameManager>(std::move(context));
    }

    fs::path schemas = makeTemporaryFolder("schemas");
    fs::path applications = makeTemporaryFolder("applications");
    std::unique_ptr<Platform::ShellFavorites> favorites;
    std::unique_ptr<VDGameLauncherWriter> writer;
    ScriptedChooser chooser;
};

TEST_F(Shortcuts, HostileTitlesAndIdsGiveLaunchersThatRunNothingElse)
{
    // Titles may hold anything, since they reach the launcher's Name and not its command. An id
    // becomes part of the file name and of the run address, so one with a space, a semicolon or a
    // slash, or an empty one, gets no launcher.
    struct Row {
        const char *productID;
        const char *title;
        bool made;
    } rows[] = {
        {"123", "Quake", true},
        {"124", "\"; rm -rf ~; echo \"", true},
        {"125", "$(touch /tmp/pwned) `id` %f %u \\n", true},
        {"126", "Line\nExec=/bin/evil\n[Desktop Entry]", true},
        {"12 7", "Spaced id", false},
        {"128;touch x", "Injected id", false},
        {"../129", "Path id", false},
        {"", "No id", false},
    };
    for (const Row &row : rows) {
        auto game = add(row.title, row.productID, {"purchase"}, VDGameStatus::GameReady);
        manager->createDockShortcutForGame(game);
        const fs::path launcher = applications / ("orvelle-game-" + std::string(row.productID) + ".desktop");
        EXPECT_EQ(fs::exists(launcher), row.made) << row.productID;
        // A refused id left no file to read, so the checks below would fail for the wrong reason.
        if (!row.made)
            continue;
        const ReadLauncher read = readLauncher(launcher);
        EXPECT_EQ(read.name, row.title);
        // Comparing the whole list proves that nothing was added: the program and one address,
        // with no word of the title among them.
        EXPECT_EQ(read.argv, (std::vector<std::string>{"/opt/Orvelle $HOME/bin/orvelle",
                                                       "orvelle://run/" + std::string(row.productID)}));
        EXPECT_TRUE(favorites->contains("orvelle-game-" + std::string(row.productID) + ".desktop"));
    }
    // Only launchers for the accepted ids were written.
    EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 4);
    // The third title would create this file if any step had passed it through a shell.
    EXPECT_FALSE(fs::exists("/tmp/pwned"));
}

// The steps build on each other: the launcher made first is the duplicate of the second call, and
// the one made again later is the one that the thread removes.
TEST_F(Shortcuts, TwiceRemovalAndLocalGames)
{
    const std::string app = makeApp(gamesInstall / "Quake/Quake.app", "com.test.quake");
    std::ofstream(fs::path(app) / "Contents/Resources/icon.png") << "png";
    auto game = add("Quake", "123", {"purchase"}, VDGameStatus::GameReady);
    game->setAppURL(app);

    manager->createDockShortcutForGame(game);
    EXPECT_TRUE(manager->verifyDockShortcutForGame(game));
    manager->createDockShortcutForGame(game);
    // The second request leaves the existing launcher in place and explains itself with a single
    // alert.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].title, "A shortcut for this game already exists.");

    // The tile was taken off the favourites: made again without a word.
    favorites->remove("orvelle-game-123.desktop");
    // The answer follows the favourites, so losing the tile is enough for the shortcut to count as
    // gone.
    EXPECT_FALSE(manager->verifyDockShortcutForGame(game));
    manager->createDockShortcutForGame(game);
    EXPECT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(manager->verifyDockShortcutForGame(game));

    // Removal from the install queue's thread happens on the main thread.
    std::thread([&] { manager->removeDockShortcutForGame(game); }).join();
    // The calling thread has already finished, yet the file is still there: the removal waits for
    // the main loop, which has not run since. The next line runs it.
    EXPECT_TRUE(fs::exists(applications / "orvelle-game-123.desktop"));
    EXPECT_TRUE(runMainLoopUntil([&] { return !fs::exists(applications / "orvelle-game-123.desktop"); }));
    EXPECT_FALSE(favorites->contains("orvelle-game-123.desktop"));
    // The entry that was there before the shortcut stays, so removal takes out its own launcher
    // and nothing else.
    EXPECT_EQ(favorites->favorites(), (std::vector<std::string>{"firefox.desktop"}));

    // An added game never gets a launcher, and its removal touches nothing.
    auto local = add("Mine", "", {"local"}, VDGameStatus::GameReady);
    // It gets the same application and the same ready status as the purchased game, which leaves
    // its local tag and missing id to tell the two apart.
    local->setAppURL(app);
    manager->createDockShortcutForGame(local);
    manager->removeDockShortcutForGame(local);
    EXPECT_EQ(std::distance(fs::directory_iterator(applications), fs::directory_iterator()), 0);
    EXPECT_EQ(favorites->favorites(), (std::vector<std::string>{"firefox.desktop"}));
}

TEST_F(Shortcuts, ChangeApp)
{
    // Alerts that wait for an answer get 1000 at once, which lets the confirmations through, so
    // each row's outcome depends on the chosen path.
    answer = 1000;
    const std::string current = makeApp(gamesInstall / "Quake/Quake.app", "com.test.quake", "123");
    const std::string twin = makeApp(gamesInstall / "Quake/Quake2.app", "com.test.quake", "123");
    // Carries the game's bundle id but 999 where the game has 123. Choosing it brings up a second
    // question, while the twin with 123 is taken without one.
    const std::string foreign = makeApp(gamesInstall / "Quake/Other.app", "com.test.quake", "999");
    const std::string store = makeApp(data / "Orvelle.app", "net.orvelle.client");
    auto game = add("Quake", "123", {"purchase"}, VDGameStatus::GameReady);
    game->setAppURL(current);
    game->setBundleID("com.test.quake");
    game->setFolderPath((gamesInstall / "Quake").string());

    // The first question comes before the chooser, so it heads each list, even the cancelled one.
    // Cancelling, the store's own application and the text file path end without a further alert,
    // while picking the current application says that nothing changed.
    struct Row {
        std::optional<std::string> choice;
        std::vector<std::string> titles;
        std::string appAfter;
    } rows[] = {
        {std::nullopt, {"Are you sure you want to change the app associated with this game?"}, current},
        {current, {"Are you sure you want to change the app associated with this game?", "No changes were made."},
         current},
        {store, {"Are you sure you want to change the app associated with this game?"}, current},
        {(data).string() + "/nothing.txt", {"Are you sure you want to change the app associated with this game?"},
         current},
        {foreign,
         {"Are you sure you want to change the app associated with this game?", "Are you sure?", "Game change complete."},
         foreign},
        {twin, {"Are you sure you want to change the app associated with this game?", "Game change complete."}, twin},
    };
    for (const Row &row : rows) {
        alerts.clear();
        // An accepted row leaves the game on another application. Without this reset the twin row
        // would start from Other.app, the result of the row before it.
        game->setAppURL(current);
        chooser.choice = row.choice;
        manager->changeAppForProductDict(game);
        EXPECT_EQ(alertTitles(), row.titles) << row.choice.value_or("(cancelled)");
        EXPECT_EQ(game->appURL(), row.appAfter) << row.choice.value_or("(cancelled)");
    }
    // The folder offered is the one set on the game, which here is also the parent of its current
    // application.
    EXPECT_EQ(chooser.requests.back().startFolder, (gamesInstall / "Quake").string());
    EXPECT_EQ(chooser.requests.back().message, "Please select Quake…");

    // Only for ready games.
    alerts.clear();
    // With the status moved away from ready, the refusal is the sole alert: the confirming
    // question is not asked first.
    game->setStatus(std::string(VDGameStatus::Missing));
    manager->changeAppForProductDict(game);
    EXPECT_EQ(alertTitles(), (std::vector<std::string>{"This feature is only for games that are installed and ready to play."}));
}

} // namespace
} // namespace OrvelleTest
