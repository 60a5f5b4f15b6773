// Games the user adds from disk ("Add Your Own"), and their links to account games that are
// not installed here: a linked local entry stands in the list for the account entry.

#include "Client/Library/VDGameManager.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/Install/VDInstallManager.hpp"
#include "Client/Library/VDLibraryGameList.hpp"
#include "Client/Library/VDLibraryShell.hpp"
#include "Platform/System/LocalProgram.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Both paths name the same file (device and inode). Paths that cannot be read are the same
// only when they are equal after normalising; that also keeps a case-sensitive file
// system's "Foo.app" and "foo.app" apart.
bool isSameFile(const std::string &first, const std::string &second)
{
    // stat follows symbolic links, so a link and its target count as one file. The device is
    // compared too, because inode numbers are unique only within one file system.
    struct stat a {}, b {};
    if (::stat(first.c_str(), &a) == 0 && ::stat(second.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    // Used as soon as one of the two can't be read, for example on an unmounted disk:
    // "/Apps/./Foo.app" still equals "/Apps/Foo.app".
    return fs::path(first).lexically_normal() == fs::path(second).lexically_normal();
}

} // namespace

// Returns the new entry, already in the list and archived, or nullptr when it is refused. With
// reportErrors false a refusal is silent, so the caller must test the result.
VDGameManager::Game VDGameManager::insertLocalGame(const std::optional<std::string> &appURL, const std::string &title,
                                                   const std::string &category, long index, bool reportErrors)
{
    const std::string named = title.empty() ? localizedDefault("The game") : title;
    auto refuse = [&](const char *alertTitle, const char *message, VDLibraryAlert::Style style) -> Game {
        if (reportErrors)
            showAlert(localized(alertTitle), format(message, {named}), style);
        return nullptr;
    };
    if (!appURL || appURL->empty())
        return refuse("Game path is missing.",
                      "%@ was not added to My Games because you did not specify its location. Try using the Browse "
                      "button to locate the game on this computer.",
                      VDLibraryAlert::Warning);
    const std::string path = *appURL;
    // The path must be a startable application, and its last component must also pass the
    // installer's name test.
    if (!isApplicationAtURL(path) || VDInstallManager::isKTROrOVL(fs::path(path).filename().string()))
        return refuse("An invalid application was chosen.",
                      "%@ was not added to My Games: it is not a program this computer can start. Choose an "
                      "application bundle (a folder whose name ends in “.app”), a desktop entry (“.desktop”), an "
                      "AppImage or another executable file.",
                      VDLibraryAlert::Warning);
    // Looks through the whole content, not just the arranged entries, so a game hidden from view
    // still blocks a second copy. Multiple-binary entries are skipped and don't block one.
    for (const Game &game : gameController().content()) {
        if (game->isMultipleBinary())
            continue;
        if (auto existing = game->appURL(); existing && isSameFile(*existing, path))
            return refuse("Application was previously added.",
                          "%@ was not added because it was found somewhere else in the My Games list.",
                          VDLibraryAlert::Informational);
    }

    // The program is already on disk, so the entry starts as ready and passes through no download
    // or install state.
    Game game = VDGame::createAsLocal(path, title, category);
    game->setStatus(std::string(VDGameStatus::GameReady));
    // An index past the arranged list (which the list refuses) places the game at the end.
    const auto arrangedCount = gameController().arrangedObjects().size();
    // The sign is tested before the cast, since -1 would become a huge unsigned number. With five
    // arranged games, index 4 inserts, while 5 and -1 both append.
    if (index >= 0 && static_cast<std::size_t>(index) < arrangedCount) {
        gameController().insertGameToContent(game, static_cast<std::size_t>(index));
    } else {
        gameController().addGameToContent(game);
        gameController().rearrangeObjects();
    }
    // Archived last, so that the saved record includes the ready status.
    game->encryptAndArchive();
    return game;
}

// Keeps links one to one: the local entry must have no link yet, and the account entry must be a
// cloud entry not already tagged as linked. Anything else is ignored without an alert.
void VDGameManager::linkLocalGame(const Game &local, const Game &cloud)
{
    if (!local || !cloud || !local->localCloudLinkedProductID().empty() || !cloud->isTaggedWithCloud() ||
        cloud->isTaggedWith("linked"))
        return;
    local->setLocalCloudLinkedProductID(cloud->productID());
    // Kept because the next line overwrites the title, and the notice names both the old and the
    // new one.
    const std::string oldTitle = local->title();
    local->setTitle(cloud->title());
    // The tag must be set before the list is rearranged, so that the new arrangement can take it
    // into account.
    cloud->addTag("linked");
    gameController().rearrangeObjects();

    VDLibraryAlert notice;
    notice.title = format("“%@” is now linked to “%@”.", {oldTitle, cloud->title()});
    notice.message = localized(
        "The game will only appear as an Add Your Own game and will no longer appear as part of the Cloud list.");
    notice.suppressionKey = "RemindCloudLinked";
    notice.iconGame = local;
    notice.style = VDLibraryAlert::Informational;
    alert(std::move(notice));
}

// Undoes linkLocalGame on both entries, but neither rearranges the list nor shows a notice;
// callers do that where they need it.
void VDGameManager::unlinkLocal(const Game &local, const Game &game)
{
    local->setLocalCloudLinkedProductID(Platform::Value());
    // The title comes from the program on disk, not from what the user once typed. For
    // "/Games/Foo.app" without a display name it becomes "Foo". If no name can be found, the
    // linked title stays.
    if (auto appPath = local->appURL()) {
        std::string name = Platform::LocalProgram::displayName(*appPath);
        if (name.empty())
            name = fs::path(*appPath).stem().string();
        if (!name.empty())
            local->setTitle(name);
    }
    game->removeTag("linked");
}

void VDGameManager::unlinkLocalGame(const Game &local)
{
    if (!local)
        return;
    const std::string linked = local->localCloudLinkedProductID();
    if (linked.empty())
        return;
    Game account;
    for (const Game &game : gameController().content())
        if (game->isProductID(linked)) {
            account = game;
            break;
        }
    // Without a matching account entry the link is kept. addCloudSetToContent can then tag the
    // entry as linked again when the product comes back in a purchases reply.
    if (!account)
        return;
    unlinkLocal(local, account);
    gameController().rearrangeObjects();

    VDLibraryAlert notice;
    notice.title = format("“%@” is no longer linked.", {local->title()});
    notice.message = localized("The game will appear as an Add Your Own game as well as part of the Cloud list.");
    notice.suppressionKey = "RemindCloudUnlinked";
    notice.iconGame = local;
    notice.style = VDLibraryAlert::Informational;
    alert(std::move(notice));
}

// A link makes sense only while the product is a mere account entry. Once a purchase entry with
// the same product ID exists, the link is dropped, without a notice. addCloudSetToContent runs
// this before it merges a reply and rearranges nothing here.
void VDGameManager::auditCloudLinks()
{
    Games purchases, locals;
    setsFromContent(&purchases, nullptr, &locals, nullptr, nullptr, false);
    if (purchases.empty() || locals.empty())
        return;
    for (const Game &local : locals) {
        const std::string linked = local->localCloudLinkedProductID();
        if (linked.empty())
            continue;
        for (const Game &purchase : purchases)
            if (purchase->productID() == linked) {
                unlinkLocal(local, purchase);
                break;
            }
    }
}

void VDGameManager::onShowAddLocalWindow()
{
    if (context_.shell)
        context_.shell->showAddLocalWindow(nullptr);
}
