/*
 * Decides from the gathered facts whether to offer the move and with which texts, without touching
 * the disk or the display. The tests run from strongest to weakest: the skip setting, then forced
 * or suppressed, then already installed. Only after them are the texts filled in, so a prompt with
 * show unset carries none.
 */
#include "Client/Shell/VDMovePrompt.hpp"

#include "Platform/Core/StringsTable.hpp"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

std::string moveText(const char *text)
{
    return Platform::localizedString(text, "MoveApplication");
}

} // namespace

// Compares spelling only, so symlinks must be resolved beforehand if they matter.
// "/opt/apps2/X.app" is not inside "/opt/apps", since "apps2" and "apps" differ as components. An
// empty folder contains nothing.
bool VDPathIsInside(const std::string &path, const std::string &folder)
{
    if (folder.empty())
        return false;
    const fs::path inner = fs::path(path).lexically_normal();
    const fs::path outer = fs::path(folder).lexically_normal();
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i) {
        if (o->empty() && std::next(o) == outer.end())
            break; // a trailing separator
        if (i == inner.end() || *i != *o)
            return false;
    }
    return true;
}

bool VDBundleIsNested(const std::string &bundlePath)
{
    // Starts at the parent, so the bundle's own ".app" does not count:
    // "/A.app/Contents/PlugIns/B.app" is nested, "/opt/B.app" is not. The root test is needed to
    // end the loop, because the root's parent is the root itself.
    for (fs::path folder = fs::path(bundlePath).lexically_normal().parent_path();
         !folder.empty() && folder != folder.root_path(); folder = folder.parent_path())
        if (folder.extension() == ".app")
            return true;
    return false;
}

VDMovePrompt VDMovePromptFor(const VDMoveFacts &facts)
{
    VDMovePrompt prompt;
    if (facts.skip)
        return prompt;
    // Worked out before the suppression test, so a ticked box cannot silence a forced prompt. It
    // can stay set on a prompt that is not shown, so callers must look at show first.
    prompt.forced = facts.loopDevice.has_value() || facts.readOnlyVolume;
    if (!prompt.forced && facts.suppressed)
        return prompt;
    bool installed = false;
    for (const auto &folder : facts.applicationsFolders)
        installed = installed || VDPathIsInside(facts.bundlePath, folder);
    // A folder named exactly "Applications" anywhere in the path counts as installed, for example
    // "/mnt/Applications/Games/X.app".
    for (const auto &component : fs::path(facts.bundlePath))
        installed = installed || component == "Applications";
    // A bundle inside another bundle is still offered the move, even when the outer one is
    // installed.
    if (installed && !VDBundleIsNested(facts.bundlePath))
        return prompt;

    prompt.show = true;
    prompt.destination =
        (fs::path(facts.installFolder) / fs::path(facts.bundlePath).lexically_normal().filename()).string();
    if (prompt.forced) {
        prompt.title = Platform::localizedString(facts.installFolderIsUsers
                                                     ? "Move to Applications folder in your Home folder"
                                                     : "Move to Applications folder");
        prompt.message = Platform::localizedString(
            "This app performs best when opened from the Applications folder. I can move myself there and "
            "start again.");
        prompt.secondButton = Platform::localizedString("Quit", "VDAlerts");
    } else {
        prompt.title =
            moveText(facts.installFolderIsUsers ? "Move to Applications folder in your Home folder?"
                                                : "Move to Applications folder?");
        prompt.message = moveText("I can move myself to the Applications folder if you'd like.");
        prompt.secondButton = moveText("Do Not Move");
        prompt.suppressionBox = true;
    }
    bool inDownloads = false;
    for (const auto &folder : facts.downloadsFolders)
        inDownloads = inDownloads || VDPathIsInside(facts.bundlePath, folder);
    // At most one note is added; the password note wins over the one about downloads.
    if (facts.needsAuthorization)
        prompt.message += " " + moveText("Note that this will require an administrator password.");
    else if (inDownloads)
        prompt.message += " " + moveText("This will keep your Downloads folder uncluttered.");
    prompt.moveButton = moveText("Move to Applications Folder");
    return prompt;
}
