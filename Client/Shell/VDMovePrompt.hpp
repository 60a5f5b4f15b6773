#pragma once
// What the move-to-applications prompt shows, decided from the facts of where the
// application runs. Display-free.

#include <optional>
#include <string>
#include <vector>

struct VDMoveFacts {
    std::string bundlePath;
    std::optional<std::string> loopDevice; // the loop device holding the bundle
    bool readOnlyVolume = false;
    bool suppressed = false; // "moveToApplicationsFolderAlertSuppress"
    bool skip = false;       // "DebugSkipMoveToApplicationsFolder"
    // Folders where an application counts as installed.
    std::vector<std::string> applicationsFolders;
    std::vector<std::string> downloadsFolders;
    std::string installFolder; // where the move goes
    bool installFolderIsUsers = false;
    bool needsAuthorization = false;
};

struct VDMovePrompt {
    bool show = false;
    bool forced = false;
    std::string title;
    std::string message;
    std::string moveButton;
    std::string secondButton; // "Quit" (forced) or "Do Not Move"
    bool suppressionBox = false;
    std::string destination;
};

// True when the path lies in (or is) one of the folders, compared by whole components.
bool VDPathIsInside(const std::string &path, const std::string &folder);
// Some folder above the bundle is itself a bundle.
bool VDBundleIsNested(const std::string &bundlePath);

VDMovePrompt VDMovePromptFor(const VDMoveFacts &facts);
