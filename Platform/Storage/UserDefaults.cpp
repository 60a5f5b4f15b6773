/*
 * Looks settings up through layered dictionaries and writes each change straight to a property
 * list file. Reads end in lookupLocked, which gets the stored layers from domainLocked; that one
 * stats the file and parses it again only when its identity differs from the cached one. Writes go
 * through changeDomain, which takes the domain's lock file, reads the plist afresh, lets a
 * callback edit it, stores the result, drops the cache entry and posts the notification. mutex_
 * guards the members and is not recursive: the methods ending in Locked expect it held, while
 * changeDomain and recordFailure take it themselves.
 */
#include "Platform/Storage/UserDefaults.hpp"

#include "Platform/Core/NotificationCenter.hpp"
#include "Platform/Storage/AtomicFile.hpp"
#include "Platform/Storage/FileLock.hpp"
#include "Platform/Storage/PropertyList.hpp"
#include "Platform/Storage/StandardFolders.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#ifndef ORVELLE_CLIENT_BUNDLE_ID
#define ORVELLE_CLIENT_BUNDLE_ID "net.orvelle.client"
#endif

namespace Platform {

namespace {

std::mutex standardNameMutex;
std::string standardName = ORVELLE_CLIENT_BUNDLE_ID;

// Domain names become file names; anything that could leave the preferences folder or
// hide the file is refused.
bool isValidDomainName(const std::string &name)
{
    // The explicit length 2 makes the NUL part of the searched set; a plain literal would end
    // before it. With at most 199 bytes, the name plus ".plist.lock" stays at 210, below the usual
    // limit of 255 for a file name.
    return !name.empty() && name.size() < 200 && name.front() != '.' &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

std::filesystem::path domainPath(const std::string &name)
{
    return StandardFolders::preferencesFolder() / (name + ".plist");
}

} // namespace

UserDefaults &UserDefaults::standardUserDefaults()
{
    // Built on the first call with the name set by then; later renames reach the object through
    // setDomainName.
    static UserDefaults defaults(standardDomainName());
    return defaults;
}

void UserDefaults::setStandardDomainName(const std::string &name)
{
    {
        // The lock must end with this block: a first call to standardUserDefaults() runs
        // standardDomainName(), which takes the same mutex and would deadlock.
        std::lock_guard lock(standardNameMutex);
        standardName = name;
    }
    standardUserDefaults().setDomainName(name);
}

std::string UserDefaults::standardDomainName()
{
    std::lock_guard lock(standardNameMutex);
    return standardName;
}

UserDefaults::UserDefaults(std::string suiteName) : domain_(std::move(suiteName)) {}

std::string UserDefaults::domainName() const
{
    std::lock_guard lock(mutex_);
    return domain_;
}

void UserDefaults::setDomainName(const std::string &name)
{
    std::lock_guard lock(mutex_);
    // The cache is keyed by domain name, so entries of the old domain need no clearing.
    domain_ = name;
}

void UserDefaults::setVolatileDomain(Dictionary values)
{
    std::lock_guard lock(mutex_);
    volatile_ = std::move(values);
}

void UserDefaults::addSuiteNamed(const std::string &name)
{
    std::lock_guard lock(mutex_);
    // The program's own domain and repeated names are skipped, as a second search of the same file
    // could find nothing new.
    if (name != domain_ && std::find(suites_.begin(), suites_.end(), name) == suites_.end())
        suites_.push_back(name);
}

void UserDefaults::removeSuiteNamed(const std::string &name)
{
    std::lock_guard lock(mutex_);
    std::erase(suites_, name);
}

void UserDefaults::registerDefaults(const Dictionary &values)
{
    std::lock_guard lock(mutex_);
    // Merges key by key, so several modules can register their own defaults in turn.
    for (const auto &[key, value] : values)
        registration_[key] = value;
}

Value UserDefaults::objectForKey(const std::string &key) const
{
    std::lock_guard lock(mutex_);
    // found points into the members or the cache, so the value is copied out while the lock is
    // still held.
    const Value *found = lookupLocked(key);
    return found ? *found : Value();
}

std::optional<std::string> UserDefaults::stringForKey(const std::string &key) const
{
    Value value = objectForKey(key);
    if (value.isString() || value.isInteger() || value.isReal())
        return value.stringValue();
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string &key) const
{
    return objectForKey(key).boolValue(false);
}

std::int64_t UserDefaults::integerForKey(const std::string &key) const
{
    return objectForKey(key).integerValue(0);
}

double UserDefaults::doubleForKey(const std::string &key) const
{
    return objectForKey(key).doubleValue(0);
}

std::optional<Dictionary> UserDefaults::dictionaryForKey(const std::string &key) const
{
    Value value = objectForKey(key);
    return value.dictionary() ? std::optional(*value.dictionary()) : std::nullopt;
}

std::optional<Array> UserDefaults::arrayForKey(const std::string &key) const
{
    Value value = objectForKey(key);
    return value.array() ? std::optional(*value.array()) : std::nullopt;
}

std::optional<Data> UserDefaults::dataForKey(const std::string &key) const
{
    Value value = objectForKey(key);
    return value.data() ? std::optional(*value.data()) : std::nullopt;
}

Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(mutex_);
    // Layers are laid from lowest to highest priority, each overwriting the one before, which
    // gives the same winner as lookupLocked.
    Dictionary all = registration_;
    auto overlay = [&all](const Dictionary &values) {
        for (const auto &[key, value] : values)
            all[key] = value;
    };
    // Reversed so that the suite added first wins: with suites A and B both holding a key, B's
    // value goes in first and A's replaces it.
    for (auto it = suites_.rbegin(); it != suites_.rend(); ++it)
        overlay(domainLocked(*it));
    overlay(domainLocked(domain_));
    overlay(volatile_);
    return all;
}

void UserDefaults::setObject(Value value, const std::string &key)
{
    // domainName() releases mutex_ before changeDomain needs it. The result is dropped here, so a
    // failed write shows only in the next synchronize().
    changeDomain(domainName(), [&](std::optional<Dictionary> &values) {
        // Removing a key from an absent domain changes nothing and creates no file. Removing the
        // last key leaves a file with an empty dictionary.
        if (value.isNull()) {
            return values && values->erase(key) > 0;
        }
        if (!values)
            values.emplace();
        auto it = values->find(key);
        // The type is compared as well, so a value that compares equal but has another type is
        // still stored.
        if (it != values->end() && it->second.type() == value.type() && it->second == value)
            return false;
        (*values)[key] = value;
        return true;
    });
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(mutex_);
    cache_.clear();
    // Reading the flag also clears it, so a failure is reported once.
    return !std::exchange(writeFailed_, false);
}

std::optional<Dictionary> UserDefaults::persistentDomainForName(const std::string &name) const
{
    if (!isValidDomainName(name))
        return std::nullopt;
    std::lock_guard lock(mutex_);
    const Dictionary &values = domainLocked(name);
    // domainLocked gives an empty dictionary for a missing file too; the cached identity tells the
    // two apart. A damaged file exists, so it yields an empty dictionary, not nullopt.
    if (!cache_[name].identity.exists)
        return std::nullopt;
    return values;
}

Result<void> UserDefaults::setPersistentDomain(const Dictionary &values, const std::string &name)
{
    return changeDomain(name, [&](std::optional<Dictionary> &current) {
        // An absent domain differs even from an empty dictionary, so setting an empty one creates
        // the file.
        if (current == values)
            return false;
        current = values;
        return true;
    });
}

Result<void> UserDefaults::removePersistentDomainForName(const std::string &name)
{
    return changeDomain(name, [](std::optional<Dictionary> &current) {
        if (!current)
            return false;
        current.reset();
        return true;
    });
}

Result<void> UserDefaults::updatePersistentDomain(const std::string &name,
                                                  const std::function<void(Dictionary &)> &change)
{
    return changeDomain(name, [&](std::optional<Dictionary> &current) {
        // The callback edits a copy, which leaves current untouched for the comparison that
        // decides whether to write.
        Dictionary values = current.value_or(Dictionary{});
        change(values);
        if (current == values)
            return false;
        current = std::move(values);
        return true;
    });
}

// Needs mutex_ held. The reference points into cache_ and holds only until that entry is reloaded
// or erased, so callers copy what they need before unlocking.
const Dictionary &UserDefaults::domainLocked(const std::string &name) const
{
    static const Dictionary empty;
    if (!isValidDomainName(name))
        return empty;
    const auto path = domainPath(name);
    // Stays at exists = false when stat fails, so absence is cached like any other state and a
    // file appearing later is noticed.
    FileIdentity now;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        now = {true, st.st_dev, st.st_ino, st.st_size,
               std::int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }
    CachedDomain &entry = cache_[name];
    if (entry.loaded && entry.identity == now)
        return entry.values;
    // The identity is taken before the file is read. If another program replaces the file in
    // between, the next stat differs from this identity and the file is loaded again.
    entry = CachedDomain{true, now, {}};
    if (now.exists) {
        // A damaged file reads as an empty domain; the next write replaces it.
        auto read = PropertyList::readFile(path);
        if (read && read->dictionary())
            entry.values = *read->dictionary();
    }
    return entry.values;
}

// Needs mutex_ held, also for as long as the returned pointer is used. Null means that no layer
// has the key.
const Value *UserDefaults::lookupLocked(const std::string &key) const
{
    if (const Value *found = find(volatile_, key))
        return found;
    if (const Value *found = find(domainLocked(domain_), key))
        return found;
    for (const auto &suite : suites_) {
        if (const Value *found = find(domainLocked(suite), key))
            return found;
    }
    return find(registration_, key);
}

void UserDefaults::recordFailure()
{
    std::lock_guard lock(mutex_);
    writeFailed_ = true;
}

Result<void> UserDefaults::changeDomain(const std::string &name,
                                        const std::function<bool(std::optional<Dictionary> &)> &change)
{
    // Each failure also sets the flag for synchronize(), since setObject has no other way to
    // report it.
    auto fail = [this](Error error) -> Result<void> {
        recordFailure();
        return error;
    };
    if (!isValidDomainName(name))
        return fail(Error{errorDomain, 1, "\u201c" + name + "\u201d is not a valid defaults domain name.", {}});
    const auto folder = StandardFolders::preferencesFolder();
    // Missing parents such as ~/.config are created with 0700 too; existing ones keep their mode.
    if (auto made = StandardFolders::createFolderTree(folder, 0700); !made)
        return fail(made.error());
    // The lock has a file of its own because the plist itself may be unlinked below, and a lock on
    // it would go with it.
    auto lock = FileLock::acquire(folder / (name + ".plist.lock"));
    if (!lock)
        return fail(lock.error());

    // Read the file again under the lock: the other program may have changed it since.
    const auto path = domainPath(name);
    // Nullopt stands for "no file" and an empty dictionary for a file without usable content;
    // callbacks rely on the difference.
    std::optional<Dictionary> values;
    auto read = PropertyList::readFile(path);
    if (read) {
        values = read->dictionary() ? *read->dictionary() : Dictionary{};
    } else if (read.error().domain == PropertyList::errorDomain) {
        values = Dictionary{}; // damaged: nothing in it can be kept
    } else if (!AtomicFile::isNotFound(read.error())) {
        return fail(read.error()); // unreadable, not absent: never overwrite it blind
    }

    // False from the callback means nothing changed: no write and no notification.
    if (!change(values))
        return {};
    if (values) {
        if (auto written = PropertyList::writeFile(path, Value(*values), PropertyList::Format::Xml, 0600); !written)
            return fail(written.error());
    } else if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        // Saved first, as building the message may overwrite errno. ENOENT is no failure above:
        // the file is gone, as wanted.
        int code = errno;
        return fail(Error{errorDomain, code, "Cannot remove \u201c" + path.string() + "\u201d: " + std::strerror(code),
                          {{"path", Value(path.string())}, {"errno", Value(code)}}});
    }
    {
        std::lock_guard guard(mutex_);
        cache_.erase(name); // reloaded on the next read, with the new file's identity
    }
    // Released before posting, so an observer that changes defaults itself does not meet the lock
    // held by this call.
    lock->reset();
    postChange();
    return {};
}

// Runs without mutex_, so observers may read this object. It is posted for a change to any domain
// made through this object, not just its own.
void UserDefaults::postChange()
{
    NotificationCenter::defaultCenter().post(Notification{didChangeNotification, this, this, {}});
}

} // namespace Platform
