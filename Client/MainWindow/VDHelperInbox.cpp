/*
 * Walks the hand-off folder and turns its property lists into calls on the delegate. The start of
 * a file's name picks its meaning: a download file's dictionary keys are product IDs, while a
 * location file's first value is a page location. Repeats are dropped across the whole pass, and
 * the handled files are deleted once the walk is over.
 */
#include "Client/MainWindow/VDHelperInbox.hpp"

#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives nothing for a file that cannot be read or whose root is not a dictionary. The caller still
// deletes such a file, so it does not come back on the next pass.
std::optional<Platform::Dictionary> readDictionary(const fs::path &path)
{
    auto read = Platform::PropertyList::readFile(path);
    if (!read || !read->isDictionary())
        return std::nullopt;
    return *read->dictionary();
}

bool startsWith(const std::string &text, const char *prefix)
{
    return text.rfind(prefix, 0) == 0;
}

} // namespace

std::string VDHelperInbox::pageURL(const std::string &storeBase, const std::string &location)
{
    // Slashes are trimmed on both sides of the join: "base//" with "/app/1" gives "base/app/1",
    // and an empty location gives "base/".
    std::string base = storeBase;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    const auto start = location.find_first_not_of('/');
    return base + "/" + (start == std::string::npos ? std::string() : location.substr(start));
}

namespace {

// The name is taken relative to the folder, so "download.1.plist" matches and
// "sub/download.1.plist" does not, although the walk goes into subfolders.
bool isHandOffFile(const std::string &relative, const fs::path &path)
{
    return path.extension() == ".plist" &&
           (startsWith(relative, "download.") || startsWith(relative, "locationurl."));
}

} // namespace

bool VDHelperInbox::holdsHandOffFiles() const
{
    const auto folder = delegate_.folder ? delegate_.folder() : std::nullopt;
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error))
        return false;
    // The error-code forms do not throw; a folder that fails partway ends the walk.
    for (auto entry = fs::recursive_directory_iterator(*folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (isHandOffFile(entry->path().lexically_relative(*folder).string(), entry->path()))
            return true;
    return false;
}

bool VDHelperInbox::processExternalNotificationFiles(bool showDownloads)
{
    auto online = [this] { return delegate_.isOnline && delegate_.isOnline(); };
    if (!online() || !delegate_.isLibraryLoaded || !delegate_.isLibraryLoaded())
        return false;
    // Held while the delegate's callbacks run, and not recursive: a callback must not call this
    // method again. The connection is asked about once more below because waiting for the lock may
    // have taken time.
    std::lock_guard lock(mutex_);
    if (!online())
        return false;
    const auto folder = delegate_.folder ? delegate_.folder() : std::nullopt;
    std::error_code error;
    if (!folder || !fs::is_directory(*folder, error))
        return false;

    bool shownDownloads = false;
    std::set<std::string> requested, opened;
    // Deletion waits until the walk has ended, so the iterator does not step through a folder that
    // is being changed.
    std::vector<fs::path> toDelete;
    for (auto entry = fs::recursive_directory_iterator(*folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path path = entry->path();
        const std::string relative = path.lexically_relative(*folder).string();
        VDLog(VDLogLevelInfo, "Processing {}", relative);
        if (path.extension() != ".plist")
            continue;
        if (startsWith(relative, "download.")) {
            if (const auto products = readDictionary(path)) {
                for (const auto &[productID, unused] : *products) {
                    // insert reports false for an ID already seen, so a product named in two files
                    // is requested once.
                    if (productID.empty() || !requested.insert(productID).second)
                        continue;
                    if (delegate_.triggerDownload)
                        delegate_.triggerDownload(productID);
                }
                if (showDownloads && !requested.empty() && !shownDownloads) {
                    if (delegate_.showDownloads)
                        delegate_.showDownloads();
                    shownDownloads = true;
                }
            }
            toDelete.push_back(path);
        } else if (startsWith(relative, "locationurl.")) {
            const auto dictionary = readDictionary(path);
            const Platform::Value *first =
                dictionary && !dictionary->empty() ? &dictionary->begin()->second : nullptr;
            // A location that is not text names no page.
            if (first && first->isString()) {
                const std::string url =
                    pageURL(delegate_.storeBase ? delegate_.storeBase() : std::string(), *first->string());
                // The joined address is what is compared, so "/a" and "a" open one page.
                if (opened.insert(url).second && delegate_.openStorePage)
                    delegate_.openStorePage(url);
            }
            toDelete.push_back(path);
        }
    }
    for (const auto &path : toDelete) {
        std::error_code removal;
        // remove also answers false when the file is already gone. Only a set error code means
        // that it failed.
        if (!fs::remove(path, removal) && removal)
            VDLog(VDLogLevelWarning, "Failed to delete notification file {}: {}", path.string(),
                  removal.message());
    }
    return shownDownloads;
}
