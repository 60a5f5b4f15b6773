#pragma once
// The helper's hand-off files in the Notifications folder: "download.*.plist" names products
// to download, "locationurl.*.plist" a store page to open. Files are read, acted on and
// deleted; other files stay. Nothing happens offline or before the library has loaded.
// Main thread; one call at a time.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class VDHelperInbox {
  public:
    struct Delegate {
        std::function<std::optional<std::filesystem::path>()> folder;
        std::function<bool()> isOnline;
        std::function<bool()> isLibraryLoaded;
        std::function<void(const std::string &productID)> triggerDownload;
        std::function<void()> showDownloads;
        std::function<void(const std::string &url)> openStorePage;
        std::function<std::string()> storeBase;
    };

    explicit VDHelperInbox(Delegate delegate) : delegate_(std::move(delegate)) {}

    // Answers whether it showed the downloads list.
    bool processExternalNotificationFiles(bool showDownloads);
    // Whether a file of either kind waits, read or not.
    bool holdsHandOffFiles() const;

    // The store page of a location: the base and the location joined by exactly one "/".
    static std::string pageURL(const std::string &storeBase, const std::string &location);

  private:
    Delegate delegate_;
    std::mutex mutex_;
};
