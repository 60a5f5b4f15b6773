#pragma once
// The sign-in cookie backup. After each navigation response the web view's cookies are
// copied into the process's cookie jar (which the client's own requests use) and the store's
// sign-in cookie "BinkC" is kept in the private file "Session.bnk" of the Identity folder.
// At launch, before the store web view is made, the backup is put back when the web view's
// store lost the cookie. Only a "BinkC" of the store's own domain is backed up or restored:
// any site could set a cookie of that name.
//
// Copies and backups run one at a time on a serial queue of their own, so two navigation
// responses close together cannot write the file at once.

#include "Platform/Core/Clock.hpp"
#include "Platform/Core/Error.hpp"
#include "Platform/Core/OperationQueue.hpp"
#include "Platform/Core/Value.hpp"
#include "Platform/Net/CookieJar.hpp"
#include "Platform/Web/WebCookieStore.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char *VDSignInCookieName = "BinkC";
inline constexpr const char *VDCookieBackupFileName = "Session.bnk";
// A backup older than this (180 days) is not restored.
inline constexpr double VDCookieBackupLifetime = 15'552'000;

class VDCookieBackup {
  public:
    struct Configuration {
        // The Identity folder; created when missing. Default: the data folder's "Identity".
        std::function<std::filesystem::path()> identityFolder;
        // The store's web domain; default: the endpoint table's.
        std::string storeWebDomain;
        // Default: the process's shared jar.
        std::shared_ptr<Platform::CookieJar> jar;
        Platform::Clock *clock = &Platform::Clock::system();
    };

    VDCookieBackup();
    explicit VDCookieBackup(Configuration configuration);
    ~VDCookieBackup();

    static VDCookieBackup &shared();

    // The migration of the old cookie file has no counterpart here: always none.
    static std::optional<Platform::Error> copyBinaryCookiesToNewLibraryLocation() { return std::nullopt; }

    // The backed-up sign-in cookie when the file is younger than its lifetime, opens, reads
    // and names a cookie of the store's domain; else none.
    std::optional<Platform::Cookie> unarchiveAutologinBackup() const;

    // Puts the backup into the web view's cookie store when the store holds no "BinkC" for
    // the store's domain; calls the handler exactly once, on the main thread. A null store
    // stands for a configuration without a data store or cookie store.
    void restoreAutologinForConfiguration(Platform::WebCookieStore *store,
                                          std::function<void()> completionHandler);

    // Copies the web view's cookies as syncCookiesToGlobalStore does.
    void syncWKWebViewCookiesFromDataStore(Platform::WebCookieStore &store);
    // On the serial queue: sets each cookie into the jar, then backs up the store's "BinkC"
    // (or deletes the backup written in this run when there is none).
    void syncCookiesToGlobalStore(std::vector<Platform::Cookie> cookies);
    // Writes or deletes "Session.bnk" (see the sync); call on the serial queue or in tests.
    void archiveAutologinBackup(const std::optional<Platform::Cookie> &cookie);

    // Waits until the queued syncs have run; for tests and shutdown.
    void waitUntilIdle();

    bool isStoreCookie(const Platform::Cookie &cookie) const;
    std::filesystem::path backupPath() const;

    // The cookie as the stored property dictionary, and back (none for foreign value types).
    static Platform::Dictionary cookieProperties(const Platform::Cookie &cookie);
    static std::optional<Platform::Cookie> cookieWithProperties(const Platform::Dictionary &properties);

  private:
    Configuration configuration_;
    Platform::OperationQueue queue_;
    std::mutex mutex_;
    std::optional<Platform::Dictionary> lastWritten_;
};
