#pragma once
// User defaults: settings looked up through a list of domains, first hit wins:
//   the volatile domain (set in code, never stored),
//   the program's persistent domain,
//   the persistent domains of added suites, in the order added,
//   the registration domain (registerDefaults).
// Each persistent domain is an XML property list, preferencesFolder()/"<domain>.plist".
// Every change is written to disk at once, under an flock on "<domain>.plist.lock", after
// reading the file again, so a concurrent change by another program is never lost. Reads
// load the file again when it changed on disk. All members are thread-safe.

#include "Platform/Core/Result.hpp"
#include "Platform/Core/Value.hpp"

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class UserDefaults {
public:
    // Posted on the default notification centre after a change, on the changing thread;
    // the sender is the UserDefaults object.
    static constexpr const char *didChangeNotification = "NSUserDefaultsDidChangeNotification";
    static constexpr const char *errorDomain = "UserDefaults";

    // The defaults of this program, whose domain is the bundle identifier.
    static UserDefaults &standardUserDefaults();
    // Sets the standard domain (the helper program, tests); takes effect at once.
    static void setStandardDomainName(const std::string &name);
    static std::string standardDomainName();

    // Defaults whose persistent domain is suiteName.
    explicit UserDefaults(std::string suiteName);
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    std::string domainName() const;

    void setVolatileDomain(Dictionary values);
    void addSuiteNamed(const std::string &name);
    void removeSuiteNamed(const std::string &name);
    // Adds to the registration domain; existing registered keys are replaced.
    void registerDefaults(const Dictionary &values);

    // A null value when no domain has the key.
    Value objectForKey(const std::string &key) const;
    // A string, or the text of a number; nullopt for other values.
    std::optional<std::string> stringForKey(const std::string &key) const;
    // Numbers, and strings such as "YES" or "1"; false otherwise.
    bool boolForKey(const std::string &key) const;
    std::int64_t integerForKey(const std::string &key) const;
    double doubleForKey(const std::string &key) const;
    std::optional<Dictionary> dictionaryForKey(const std::string &key) const;
    std::optional<Array> arrayForKey(const std::string &key) const;
    std::optional<Data> dataForKey(const std::string &key) const;
    // Every key of every domain with the value lookup would give.
    Dictionary dictionaryRepresentation() const;

    // Writes to the program's persistent domain; a null value removes the key.
    void setObject(Value value, const std::string &key);
    void setBool(bool value, const std::string &key) { setObject(Value(value), key); }
    void setInteger(std::int64_t value, const std::string &key) { setObject(Value(value), key); }
    void setDouble(double value, const std::string &key) { setObject(Value(value), key); }
    void removeObjectForKey(const std::string &key) { setObject(Value(), key); }

    // Changes are on disk already; this drops cached domains and answers false when a
    // write failed since the last call.
    bool synchronize();

    // nullopt when the domain has no file (or the name is not a valid domain name).
    std::optional<Dictionary> persistentDomainForName(const std::string &name) const;
    Result<void> setPersistentDomain(const Dictionary &values, const std::string &name);
    Result<void> removePersistentDomainForName(const std::string &name);
    // Locked read-modify-write of a persistent domain. `change` must not use this object.
    Result<void> updatePersistentDomain(const std::string &name, const std::function<void(Dictionary &)> &change);

private:
    struct FileIdentity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        std::int64_t modifiedNanoseconds = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    struct CachedDomain {
        bool loaded = false;
        FileIdentity identity;
        Dictionary values;
    };

    void setDomainName(const std::string &name);
    void recordFailure();
    const Dictionary &domainLocked(const std::string &name) const;
    const Value *lookupLocked(const std::string &key) const;
    Result<void> changeDomain(const std::string &name, const std::function<bool(std::optional<Dictionary> &)> &change);
    void postChange();

    mutable std::mutex mutex_;
    std::string domain_;
    Dictionary volatile_;
    std::vector<std::string> suites_;
    Dictionary registration_;
    mutable std::map<std::string, CachedDomain> cache_;
    bool writeFailed_ = false;
};

} // namespace Platform
