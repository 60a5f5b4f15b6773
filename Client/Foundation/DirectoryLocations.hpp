#pragma once
// File-manager helpers: standard folders found or created, the privileged move into the
// Trash, quarantine release, folder sizes and free space, removal that accepts an item
// already gone, and directory listings. None keeps state between calls.

#include "Platform/Core/Error.hpp"
#include "Platform/System/Privileges.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace DirectoryLocations {

enum class SearchPathDirectory { ApplicationSupport, Caches, Applications, Library, Trash };
enum class SearchPathDomain { User, Local };

inline constexpr const char *errorDomain = "DirectoryLocationDomain";
inline constexpr const char *trashErrorDomain = "NSFileManager+Trash";
inline constexpr std::int64_t trashErrorCode = 401;
inline constexpr const char *posixErrorDomain = "NSPOSIXErrorDomain";
inline constexpr const char *fileManagerErrorDomain = "FileManager";

// The standard folder of that kind and domain, not created; nullopt where this system has none.
std::optional<std::string> standardFolder(SearchPathDirectory kind, SearchPathDomain domain);

// The standard folder with the component appended, created with all missing parents.
// A failure to create a folder in Application Support is fatal: the alert is shown on the
// main thread and the application then quits (the answer here is still nullopt).
std::optional<std::string> findOrCreateDirectory(SearchPathDirectory kind, SearchPathDomain domain,
                                                 const std::optional<std::string> &component,
                                                 Platform::Error *error = nullptr);

// Application Support/<the main bundle's executable name>.
std::optional<std::string> applicationSupportDirectory();

// Moves an item of the install folder into a Trash folder with administrator rights. Only
// absolute paths without ".." are accepted, the source inside installFolder and the
// destination inside a Trash folder; the ordinary Trash is tried first.
bool movePathWithForcedAuthentication(const std::string &source, const std::string &destination,
                                      Platform::Error *error = nullptr);
bool movePathWithForcedAuthentication(const std::string &source, const std::string &destination,
                                      const std::optional<std::string> &installFolder,
                                      const Platform::Privileges &privileges,
                                      Platform::Error *error = nullptr);

// Size of the attribute's value, or -1 when it is absent or cannot be read; links not followed.
// A path longer than 1,024 bytes answers -1 with errno cleared.
ssize_t getXAttr(const std::string &name, const std::string &path);
// 0 when the attribute is gone afterwards, -1 on failure (errno set).
int removeXAttr(const std::string &name, const std::string &path);

// Removes the quarantine attribute from the root and every item below it (hidden items
// included, links not followed). The walk always goes to the end; false with the first
// failure's error when any removal failed.
bool releaseItemFromQuarantineAtRootURL(const std::string &root, Platform::Error *error = nullptr);

// Gatekeeper has no counterpart here: nothing to scan.
void performGatekeeperScan(const std::string &applicationPath);

// Display name of the volume holding the path; "" for no path or a failed lookup.
std::string volumeLocalizedNameAtPath(const std::optional<std::string> &path);
std::string homeDirectoryVolumeName();

struct EnumerationOptions {
    bool skipsSubdirectoryDescendants = false;
    bool skipsHiddenFiles = false;
};
// Every item below the folder whose folder flag equals forDirectories (a link counts as a file).
std::vector<std::string> enumerateDirectoryURL(const std::string &folder, bool forDirectories,
                                               EnumerationOptions options = {});
std::vector<std::string> subdirsInDirectoryURL(const std::string &folder, EnumerationOptions options = {});
std::vector<std::string> filesInDirectoryURL(const std::string &folder, EnumerationOptions options = {});

// Moves the item by renaming it; across file systems it is copied (links as links) and the
// original deleted once the copy is complete. A partial copy is removed again.
bool moveItemAtPath(const std::string &source, const std::string &destination,
                    Platform::Error *error = nullptr);

// Removes the item (a folder with its contents). With an error out-parameter an item that
// does not exist counts as removed; without one the plain removal result is answered.
bool removeItemAtPath(const std::string &path, Platform::Error *errorNoENOENT);
bool removeItemAtURL(const std::string &url, Platform::Error *errorNoENOENT);

// Free bytes of the file system holding the path; none (logged) when they cannot be read, so
// that an unreadable volume is never taken for a full one.
std::optional<std::uint64_t> bytesFreeAtPath(const std::string &path);
// Sum of the sizes of every item below the path, links not followed; 0 for an unreadable folder.
std::uint64_t folderSizeAtPath(const std::string &path);
std::uint64_t fastFolderSizeAtPath(const std::optional<std::string> &path);
// Disk space taken by the folder tree (a link or folder without blocks counts its own size);
// false with the error of a folder that cannot be read.
bool getAllocatedSize(std::uint64_t &size, const std::string &folder, Platform::Error *error = nullptr);

} // namespace DirectoryLocations
