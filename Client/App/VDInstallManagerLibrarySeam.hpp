/*
 * Implements the library's install interface without any fields. It holds no manager, so an object
 * can be made before the shared one exists, provided that no request is sent until then.
 */
#pragma once
// The library manager's view of the shared install manager.

#include "Client/Library/VDLibraryInstalls.hpp"

class VDInstallManagerLibrarySeam final : public VDLibraryInstalls {
public:
    void installFromDMGForGame(const Game &game) override;
    void installFromSelfInstallerForGame(const Game &game) override;
    void removeDMGForGame(const Game &game) override;
    void reinstallFromCloudSilentlyForGame(const Game &game) override;
    void reinstallFromDMGForGame(const Game &game) override;
    // The one call that answers a question; the others return nothing.
    bool isApplicationAtURL(const std::optional<std::string> &path) const override;
    void reinstallFromCloudForGame(const Game &game) override;
    void updateFromCloudForGame(const Game &game) override;
    void removeFilesForGame(const Game &game) override;
    void moveFilesToTrashForGame(const Game &game) override;
    void removeGame(const Game &game) override;
    void selfInstallerAlertReturnCode(int returnCode, const Game &game) override;
};
