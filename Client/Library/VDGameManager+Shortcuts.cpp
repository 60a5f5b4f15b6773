// Desktop launchers of installed store games, showing a game's application in the file
// manager, and choosing another application for a game.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDAppChooser.hpp"
#include "Client/Library/VDGameLauncherWriter.hpp"

#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/System/LocalProgram.hpp"
#include "Platform/System/Workspace.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Compares device and inode when both paths can be read, so a symbolic link and its target count
// as one file, because stat follows links. If either call fails, only the text is compared:
// "/a/./b" still equals "/a/b", but a link no longer equals its target.
bool sameFile(const std::string &first, const std::string &second)
{
    struct stat a {}, b {};
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    return fs::path(first).lexically_normal() == fs::path(second).lexically_normal();
}

} // namespace

Platform::Workspace &VDGameManager::workspace() const
{
    // The pointer in the context may be null; the process-wide instance is used then. launchers()
    // below follows the same rule.
    return context_.workspace ? *context_.workspace : Platform::Workspace::shared();
}

VDGameLauncherWriter &VDGameManager::launchers() const
{
    return context_.launchers ? *context_.launchers : VDGameLauncherWriter::shared();
}

// The order of the tests matters: the product id is checked before verifyDockShortcutForGame
// passes it to the launcher writer. Local games return without an alert.
void VDGameManager::createDockShortcutForGame(const Game &game)
{
    if (game->isLocalGame())
        return;
    VDLog(VDLogLevelInfo, "Creating Dock shortcut for {}", VDOutside(game->title()));
    const std::string productID = game->productID();
    // The id becomes part of a file name and of the launcher's command: digits only.
    if (!VDGameLauncherWriter::isValidProductID(productID)) {
        VDLog(VDLogLevelError, "No shortcut for a product id that is not a number: {}", VDOutside(productID));
        return;
    }
    // Both exists and isListed must hold for the alert to appear, so a launcher for which just one
    // of them holds is created again instead of being refused.
    if (verifyDockShortcutForGame(game)) {
        showAlert(localized("A shortcut for this game already exists."),
                  localized("Check the launcher for the shortcut. If the shortcut doesn’t work, remove it from the "
                            "launcher and then recreate it using the Action menu."),
                  VDLibraryAlert::Informational, game);
        return;
    }
    // A failure is only logged; the user gets no alert and the caller no result.
    if (auto created = launchers().create(productID, game->title(), game->pathToIcon()); !created) {
        VDLog(VDLogLevelError, "Failed to create Dock shortcut");
        VDLog(VDLogLevelError, "{}", created.error().message);
    }
}

bool VDGameManager::verifyDockShortcutForGame(const Game &game)
{
    if (game->isLocalGame())
        return false;
    const std::string productID = game->productID();
    return launchers().exists(productID) && launchers().isListed(productID);
}

// The remove-files job calls this on the install queue; the files and the desktop settings
// are changed on the main thread only.
void VDGameManager::removeDockShortcutForGame(const Game &game)
{
    // Null is accepted here, whereas the two methods above dereference the game at once.
    if (!game || game->isLocalGame())
        return;
    // Off the main thread the call posts itself to the main queue and returns at once, so the
    // caller cannot assume that the launcher is already gone. The block carries its own copy of
    // alive_ and tests it before using this, because the destructor may have run in between.
    if (!Platform::MainQueue::isMainThread()) {
        Platform::MainQueue::async([this, alive = alive_, game] {
            if (*alive)
                removeDockShortcutForGame(game);
        });
        return;
    }
    launchers().remove(game->productID());
}

void VDGameManager::revealInFinderWithProductDict(const Game &game)
{
    // A game whose application cannot be resolved is passed over without a message.
    if (auto appPath = game->appURL())
        workspace().revealFile(*appPath);
}

// Serves twice in changeAppForProductDict: as the filter handed to the chooser and again as the
// test of the path that comes back. A true result therefore means "may be picked or opened", which
// includes plain folders.
bool VDGameManager::panelShouldEnableURL(const std::string &path) const
{
    std::error_code error;
    const fs::path item(path);
    std::string extension = item.extension().string();
    // Lower-casing lets "Game.APP" pass as ".app". The cast to unsigned char is needed because
    // tolower is undefined for negative values other than EOF, which a plain char can hold for
    // non-ASCII bytes.
    for (char &c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool program = Platform::LocalProgram::kindOf(path) != Platform::LocalProgram::Kind::None;
    // A local program needs no particular extension, while anything else must end in ".app" and be
    // recognised by the install manager. An item on a read-only or network volume does not return
    // here; it goes on to the folder test below, where a bundle is turned down.
    if ((program || (extension == ".app" && VDInstallManager::isApplicationAtURL(std::optional<std::string>(path)))) &&
        !VDInstallManager::isReadOnlyVolumeAtURL(path) && !VDInstallManager::isNetworkVolumeAtURL(path))
        return !VDInstallManager::isKTROrOVL(item.filename().string());
    // A plain folder may be opened to look inside; a bundle only chosen as above.
    const auto status = fs::status(item, error);
    // status follows links, so a link to a folder counts as a folder. A path that does not exist
    // gives false.
    return !error && fs::is_directory(status) && !Platform::Bundle::open(path);
}

// Runs as a chain of callbacks: a warning, the chooser, the tests of the choice, a second warning
// if the choice looks wrong, then changeAppTo. Each stage may run long after this method has
// returned, so each tests alive before it touches the manager.
void VDGameManager::changeAppForProductDict(const Game &game)
{
    const auto appPath = game->appURL();
    std::error_code error;
    // The error code is there to keep exists from throwing; a path that cannot be examined counts
    // as not installed.
    if (!game->isReady() || !appPath || !fs::exists(*appPath, error)) {
        showAlert(localized("This feature is only for games that are installed and ready to play."), "",
                  VDLibraryAlert::Informational);
        return;
    }
    VDLibraryAlert question;
    question.title = localized("Are you sure you want to change the app associated with this game?");
    question.message = localized("Choosing a different app may cause unexpected and irreversible complications. "
                                 "Continue only if the game's Play button is unresponsive or opens the wrong app.");
    question.defaultButton = localized("Change");
    question.cancelButton = localized("Cancel");
    question.iconGame = game;
    question.style = VDLibraryAlert::Critical;
    // The current path is captured by value, so the later comparison is with the application the
    // game had when the question was asked.
    question.completion = [this, alive = alive_, game, current = *appPath](std::int64_t response) {
        if (!*alive || response != 1000 || !context_.appChooser)
            return;
        VDAppChooserRequest panel;
        panel.title = localized("Choose App");
        panel.message = format("Please select %@…", {game->title()});
        panel.prompt = localized("Choose App");
        // The chooser opens beside the present application: for "/games/foo/foo.app" it starts in
        // "/games/foo".
        panel.startFolder = fs::path(current).parent_path().string();
        panel.shouldEnable = [this, alive](const std::string &path) { return *alive && panelShouldEnableURL(path); };
        context_.appChooser->chooseApp(panel, [this, alive, game, current](std::optional<std::string> chosen) {
            if (!*alive || !chosen)
                return;
            // The native panel cannot filter item by item: its rules are applied to the choice.
            if (!panelShouldEnableURL(*chosen)) {
                VDLog(VDLogLevelWarning, "Not an application that can be chosen: {}", *chosen);
                return;
            }
            // Compared as files and not as text, so picking the present application through a link
            // also ends here with nothing changed.
            if (sameFile(*chosen, current)) {
                showAlert(localized("No changes were made."), localized("The game's existing app was chosen."),
                          VDLibraryAlert::Informational);
                return;
            }
            // Stays false for a choice that does not open as a bundle, so a plain executable
            // always goes through the second warning.
            bool compatible = false;
            if (auto bundle = Platform::Bundle::open(*chosen)) {
                compatible = true;
                // A game with no recorded bundle id skips this test. If it has one, a bundle
                // without an identifier is read as "" and so counts as a mismatch.
                const std::string bundleID = game->bundleID();
                if (!bundleID.empty() && bundle->identifier().value_or("") != bundleID)
                    compatible = false;
                // The product id in the bundle can only speak against the choice: a missing or
                // empty entry leaves the result as it is.
                if (auto pid = bundle->stringForKey("OVLPID"); pid && !pid->empty() && !game->isProductID(*pid))
                    compatible = false;
                // Only the last folder name is compared, not the whole path. With a recorded
                // folder "/a/Foo", the choice "/b/Foo/x.app" passes and "/b/Bar/x.app" does not.
                const std::string folder = game->folderPath();
                if (!folder.empty() &&
                    fs::path(folder).filename() != fs::path(*chosen).parent_path().filename())
                    compatible = false;
            }
            if (compatible) {
                changeAppTo(game, *chosen);
                return;
            }
            VDLibraryAlert confirm;
            confirm.title = localized("Are you sure?");
            confirm.message = localized("A possible incompatibility was detected between the game and the app you chose.");
            confirm.defaultButton = localized("OK");
            confirm.cancelButton = localized("Cancel");
            confirm.style = VDLibraryAlert::Critical;
            // The path is copied out of the optional because the chooser's callback will have
            // returned before this answer arrives.
            confirm.completion = [this, alive, game, chosen = *chosen](std::int64_t answer) {
                if (*alive && answer == 1000)
                    changeAppTo(game, chosen);
            };
            alert(std::move(confirm));
        });
    };
    alert(std::move(question));
}

// Makes no tests of its own: changeAppForProductDict calls it either after the choice passed the
// compatibility tests or after the user confirmed the second warning.
void VDGameManager::changeAppTo(const Game &game, const std::string &chosen)
{
    game->setAppURL(chosen);
    showAlert(localized("Game change complete."),
              format("This game will now open ‘%@‘", {fs::path(chosen).filename().string()}),
              VDLibraryAlert::Informational);
}
