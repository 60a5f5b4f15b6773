#pragma once
// The folders and file-system helpers of the configuration manager that installation uses.
// The configuration manager implements it; the defaults here follow its documented layout.

#include <memory>
#include <optional>
#include <string>

class VDInstallFolders {
public:
    virtual ~VDInstallFolders() = default;

    // The install folder's "Games" and "Demos", created when missing; nullopt when they
    // cannot be made.
    virtual std::optional<std::string> gamesInstallDirectory();
    virtual std::optional<std::string> demosInstallDirectory();
    // The data folder's "Games/Downloads" and "Images".
    virtual std::optional<std::string> gamesDownloadDirectory();
    virtual std::optional<std::string> imageCacheDirectory();
    // Adds the owner-write permission to the folder and every item below it on its mount,
    // links not followed (VDMakeTreeWritable).
    virtual void makeTreeWritable(const std::string &folder);

    // The install folder: "Orvelle" in the user's applications folder.
    virtual std::string installFolder();

    static VDInstallFolders &current();
    static void setCurrent(std::shared_ptr<VDInstallFolders> folders);
};
