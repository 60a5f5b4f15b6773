/*
 * Numbers the outcomes of an install in an unscoped enum over int, so a value turns into a plain
 * integer without a cast and only success tests as false.
 */
#pragma once
// Result codes of installs: 0 success, 200-207 installs from a disk image, 208-212
// self-installers.

enum VDInstallResult : int {
    VDInstallSuccess = 0,
    VDInstallErrorMount = 200,
    VDInstallErrorFolder = 201,
    VDInstallErrorVolumeEmpty = 202,
    VDInstallErrorDiskSpace = 203,
    VDInstallErrorCopy = 204,
    VDInstallErrorNothingCopied = 205,
    VDInstallErrorAppNotFound = 206,
    VDInstallErrorAppURL = 207,
    VDInstallErrorInstallerMount = 208,
    VDInstallErrorInstallerLaunch = 209,
    VDInstallErrorInstallerOpen = 210,
    VDInstallErrorInstallerNotFound = 211,
    VDInstallErrorInstaller32Bit = 212,
};
