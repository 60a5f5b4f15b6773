/*
 * Keeps an encrypted copy of the store's sign-in cookie on disk and puts it back into a web cookie
 * store that has lost it. Syncing reads the web store's cookies, then a queued operation copies
 * them to the shared jar and archives the sign-in cookie. Restoring goes the other way: the file
 * is checked for age, decrypted, parsed and validated before its cookie is set. Both directions
 * use the same store-domain test and the same passphrase key.
 */
#include "Client/Server/VDCookieBackup.hpp"

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Client/Server/VDIdentityFolders.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <algorithm>
#include <cctype>
#include <sys/stat.h>

namespace {

std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Only flat values are let through; a nested dictionary, for example, makes
// unarchiveAutologinBackup reject the whole archive.
bool acceptedType(const Platform::Value &value)
{
    switch (value.type()) {
    case Platform::Value::Type::String:
    case Platform::Value::Type::Integer:
    case Platform::Value::Type::Real:
    case Platform::Value::Type::Boolean:
    case Platform::Value::Type::Date:
        return true;
    default:
        return false;
    }
}

} // namespace

VDCookieBackup::VDCookieBackup() : VDCookieBackup(Configuration{}) {}

VDCookieBackup::VDCookieBackup(Configuration configuration)
    : configuration_(std::move(configuration)), queue_("VDCookieBackup")
{
    // One operation at a time keeps the jar and backup writes of two syncs from interleaving.
    queue_.setMaxConcurrentOperationCount(1);
    if (!configuration_.identityFolder)
        configuration_.identityFolder = &VDIdentityFolders::metricsDirectory;
    if (configuration_.storeWebDomain.empty())
        configuration_.storeWebDomain = VDEndpoints::current()->storeWebDomain;
    // Lowered once here, since isStoreCookie and the record-name search compare it with lowered
    // text.
    configuration_.storeWebDomain = lowered(configuration_.storeWebDomain);
    if (!configuration_.jar)
        configuration_.jar = Platform::CookieJar::shared();
}

VDCookieBackup::~VDCookieBackup()
{
    // Queued operations hold a bare this pointer, so they must finish before the members go away.
    queue_.waitUntilAllOperationsAreFinished();
}

VDCookieBackup &VDCookieBackup::shared()
{
    static VDCookieBackup backup;
    return backup;
}

std::filesystem::path VDCookieBackup::backupPath() const
{
    return configuration_.identityFolder() / VDCookieBackupFileName;
}

bool VDCookieBackup::isStoreCookie(const Platform::Cookie &cookie) const
{
    std::string domain = lowered(cookie.domain);
    if (!domain.empty() && domain.front() == '.')
        domain.erase(0, 1);
    const std::string &store = configuration_.storeWebDomain;
    if (store.empty() || domain.empty())
        return false;
    return domain == store || (domain.size() > store.size() + 1 &&
                               domain.compare(domain.size() - store.size(), std::string::npos, store) == 0 &&
                               domain[domain.size() - store.size() - 1] == '.');
}

Platform::Dictionary VDCookieBackup::cookieProperties(const Platform::Cookie &cookie)
{
    Platform::Dictionary properties{{"Name", cookie.name},     {"Value", cookie.value},
                                    {"Domain", cookie.domain}, {"Path", cookie.path},
                                    {"Secure", cookie.secure}, {"HttpOnly", cookie.httpOnly}};
    // A cookie without an expiry gets no "Expires" key, and cookieWithProperties then leaves its
    // expiry unset.
    if (cookie.expires)
        properties["Expires"] = Platform::Date{static_cast<double>(*cookie.expires)};
    return properties;
}

std::optional<Platform::Cookie> VDCookieBackup::cookieWithProperties(const Platform::Dictionary &properties)
{
    Platform::Cookie cookie;
    const Platform::Value *name = Platform::find(properties, "Name");
    const Platform::Value *domain = Platform::find(properties, "Domain");
    // Name and domain are required, as the later sign-in and store checks depend on them.
    if (!name || !name->isString() || name->string()->empty() || !domain || !domain->isString())
        return std::nullopt;
    cookie.name = *name->string();
    cookie.domain = *domain->string();
    cookie.value = Platform::Value(properties)["Value"].stringValue();
    if (const Platform::Value *path = Platform::find(properties, "Path"); path && path->isString())
        cookie.path = *path->string();
    if (const Platform::Value *expires = Platform::find(properties, "Expires"); expires && expires->isDate())
        cookie.expires = static_cast<std::int64_t>(expires->date()->secondsSince1970);
    cookie.secure = Platform::Value(properties)["Secure"].boolValue();
    cookie.httpOnly = Platform::Value(properties)["HttpOnly"].boolValue();
    return cookie;
}

std::optional<Platform::Cookie> VDCookieBackup::unarchiveAutologinBackup() const
{
    const auto path = backupPath();
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    const double modified = static_cast<double>(info.st_mtim.tv_sec) + info.st_mtim.tv_nsec / 1e9;
    // The file's modification time serves as the backup's age; one exactly as old as the lifetime
    // already counts as expired.
    if (!(modified > configuration_.clock->now().secondsSince1970 - VDCookieBackupLifetime))
        return std::nullopt;
    auto bytes = Platform::AtomicFile::readFile(path);
    if (!bytes)
        return std::nullopt;
    auto payload = Encryption::decryptDataWithKey(
        *bytes, ContainerPassphrases::passphraseForKey(ContainerPassphrases::cookieBackupKey));
    if (!payload)
        return std::nullopt;
    auto archive = Platform::PropertyList::parse(*payload);
    std::string problem;
    // The order matters: the archive is dereferenced only once parsing is known to have worked,
    // and its entries are read only once it is known to be a dictionary.
    if (!archive)
        problem = archive.error().localizedDescription();
    else if (!archive->isDictionary())
        problem = "not a dictionary";
    else if (!std::all_of(archive->dictionary()->begin(), archive->dictionary()->end(),
                          [](const auto &entry) { return acceptedType(entry.second); }))
        problem = "value of a class not accepted";
    if (!problem.empty()) {
        VDLog(VDLogLevelError, "Failed to load autologin backup {}", problem);
        return std::nullopt;
    }
    auto cookie = cookieWithProperties(*archive->dictionary());
    // The decoded cookie must pass the same test that syncCookiesToGlobalStore applies before
    // archiving, so no other cookie can be restored from the file.
    if (!cookie || cookie->name != VDSignInCookieName || !isStoreCookie(*cookie))
        return std::nullopt;
    return cookie;
}

void VDCookieBackup::restoreAutologinForConfiguration(Platform::WebCookieStore *store,
                                                      std::function<void()> completionHandler)
{
    // The copies of finish held by the callbacks share this one handler, so the first call empties
    // it for all of them.
    auto handler = std::make_shared<std::function<void()>>(std::move(completionHandler));
    auto finish = [handler] {
        if (*handler) {
            // The handler is moved out and cleared before it runs, so a call to finish from inside
            // it does nothing.
            auto once = std::move(*handler);
            *handler = nullptr;
            once();
        }
    };
    if (!store) {
        VDLog(VDLogLevelError, "WKWebViewConfiguration missing its dataStore or cookieStore");
        finish();
        return;
    }
    auto backup = unarchiveAutologinBackup();
    if (!backup) {
        finish();
        return;
    }
    const std::string domain = configuration_.storeWebDomain;
    // The callbacks keep bare pointers to this object and to the store, so both must outlive the
    // fetch.
    store->fetchCookieRecordNames([this, store, cookie = *backup, domain,
                                   finish](std::vector<std::string> names) {
        // A substring search is enough for this first pass: a false hit such as "mystore.example"
        // only leads to the exact cookie check below.
        const bool hasStoreRecord = std::any_of(names.begin(), names.end(), [&](const std::string &name) {
            return lowered(name).find(domain) != std::string::npos;
        });
        if (!hasStoreRecord) {
            store->setCookie(cookie, finish);
            return;
        }
        store->getAllCookies([this, store, cookie, finish](std::vector<Platform::Cookie> cookies) {
            const bool signedIn = std::any_of(cookies.begin(), cookies.end(), [&](const Platform::Cookie &c) {
                return c.name == VDSignInCookieName && isStoreCookie(c);
            });
            // A sign-in cookie already in the store wins over the backup, which may be older.
            if (signedIn)
                finish();
            else
                store->setCookie(cookie, finish);
        });
    });
}

void VDCookieBackup::syncWKWebViewCookiesFromDataStore(Platform::WebCookieStore &store)
{
    store.getAllCookies(
        [this](std::vector<Platform::Cookie> cookies) { syncCookiesToGlobalStore(std::move(cookies)); });
}

void VDCookieBackup::syncCookiesToGlobalStore(std::vector<Platform::Cookie> cookies)
{
    // The work runs on the queue and the caller does not wait; waitUntilIdle does.
    queue_.addOperation([this, cookies = std::move(cookies)] {
        // If several cookies qualify, the last one is archived. If none does, this stays empty and
        // archiveAutologinBackup may drop the backup.
        std::optional<Platform::Cookie> signIn;
        for (const Platform::Cookie &cookie : cookies) {
            configuration_.jar->setCookie(cookie);
            if (cookie.name == VDSignInCookieName && isStoreCookie(cookie))
                signIn = cookie;
        }
        archiveAutologinBackup(signIn);
    });
}

void VDCookieBackup::archiveAutologinBackup(const std::optional<Platform::Cookie> &cookie)
{
    // Held to the end, so comparing with lastWritten_ and replacing the file form one step.
    std::lock_guard lock(mutex_);
    if (!cookie) {
        // The file is removed only if this object has archived a cookie since it was created. A
        // first sync without a sign-in cookie thus leaves an earlier run's backup available for
        // restoring.
        if (lastWritten_) {
            std::error_code ignored;
            std::filesystem::remove(backupPath(), ignored);
            lastWritten_.reset();
        }
        return;
    }
    Platform::Dictionary properties = cookieProperties(*cookie);
    // An unchanged cookie needs no new encryption or disk write.
    if (lastWritten_ && *lastWritten_ == properties)
        return;
    auto archive = Platform::PropertyList::serialize(Platform::Value(properties),
                                                     Platform::PropertyList::Format::Binary);
    if (!archive) {
        VDLog(VDLogLevelError, "Failed to save autologin backup {}", archive.error().localizedDescription());
        // Forgetting the last cookie makes the next sync try again, even with the same properties.
        lastWritten_.reset();
        return;
    }
    auto container = Encryption::encryptDataWithKey(
        *archive, ContainerPassphrases::passphraseForKey(ContainerPassphrases::cookieBackupKey));
    if (container) {
        const auto path = backupPath();
        std::error_code ignored;
        std::filesystem::create_directories(path.parent_path(), ignored);
        // Mode 0600 lets only the file's owner read or write it.
        Platform::AtomicFile::writeFile(path, *container, 0600); // a failed write is not reported
    }
    lastWritten_ = std::move(properties);
}

// Covers only syncs already queued; one still waiting for getAllCookies to answer has not reached
// the queue yet.
void VDCookieBackup::waitUntilIdle()
{
    queue_.waitUntilAllOperationsAreFinished();
}
