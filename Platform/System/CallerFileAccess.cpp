/*
 * Makes single file calls with the file-system rights of a chosen user. ofCaller and ofUser look
 * up the user's ids and groups once; each file method then puts an Identity on the stack, which
 * switches in its constructor and back in its destructor, and makes its call only if entered()
 * agrees. A descriptor from openAt stays usable after the switch back, since rights to open are
 * checked at opening.
 */
#include "Platform/System/CallerFileAccess.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <memory>
#include <pwd.h>
#include <sys/fsuid.h>
#include <unistd.h>

namespace Platform {

// The user's identity for the file system while it lives; the process's own after. Nothing
// changes when the user is the one this process already acts as.
class CallerFileAccess::Identity {
  public:
    explicit Identity(const CallerFileAccess &caller) : uid_(geteuid()), gid_(getegid())
    {
        // Only the two ids are compared. On a match the process keeps its own groups, and ofUser
        // relies on this when it passes an empty list.
        if (caller.uid_ == uid_ && caller.gid_ == gid_) {
            state_ = State::Own;
            return;
        }
        // A size of 0 only asks for the number of groups. Returning from here on leaves state_ at
        // Failed with nothing changed.
        const int count = getgroups(0, nullptr);
        if (count < 0)
            return;
        savedGroups_.resize(static_cast<std::size_t>(count));
        if (getgroups(count, savedGroups_.data()) != count ||
            setgroups(caller.groups_.size(), caller.groups_.data()) != 0)
            return;
        restore_ = true; // the groups changed: the destructor puts them back
        // Each call answers the identity before it: the second shows whether the first took.
        setfsgid(caller.gid_);
        setfsuid(caller.uid_);
        // These calls report no error, only the previous id. Had the switch to 1000 been refused
        // for a process acting as 0, the second call would answer 0. state_ then stays Failed, and
        // the destructor still undoes whatever did change.
        if (static_cast<gid_t>(setfsgid(caller.gid_)) == caller.gid_ &&
            static_cast<uid_t>(setfsuid(caller.uid_)) == caller.uid_)
            state_ = State::Users;
    }
    ~Identity()
    {
        if (!restore_)
            return;
        // The destructor runs after the file call but before the caller looks at errno, so the
        // call's own error must survive the restoring.
        const int saved = errno;
        setfsuid(uid_);
        setfsgid(gid_);
        setgroups(savedGroups_.size(), savedGroups_.data());
        errno = saved;
    }
    Identity(const Identity &) = delete;
    Identity &operator=(const Identity &) = delete;

    // False, with errno EPERM, when the user's identity could not be taken: the call must not
    // be made.
    bool entered() const
    {
        if (state_ == State::Failed)
            errno = EPERM;
        return state_ != State::Failed;
    }

  private:
    // Failed is the starting state, so each early return in the constructor counts as a refusal.
    // Own means nothing had to change, Users that both ids were confirmed.
    enum class State { Failed, Own, Users };
    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> savedGroups_;
    State state_ = State::Failed;
    bool restore_ = false;
};

std::optional<CallerFileAccess> CallerFileAccess::ofCaller(std::string &why)
{
    const char *named = std::getenv("PKEXEC_UID");
    if (!named)
        return ofUser(getuid(), why);
    char *end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(named, &end, 10);
    // strtoull would skip leading blanks and accept a sign, turning "-1" into a huge number, so
    // the first character must be a digit. "12x" fails because end stops at the x. UINT_MAX is
    // left out since it is the uid -1, which stands for no user.
    if (!*named || *end || errno != 0 || *named < '0' || *named > '9' || value >= UINT_MAX) {
        why = "PKEXEC_UID is no user id";
        return std::nullopt;
    }
    return ofUser(static_cast<uid_t>(value), why);
}

std::optional<CallerFileAccess> CallerFileAccess::ofUser(uid_t uid, std::string &why)
{
    // No lookup is needed: these ids match those Identity compares, so it will not switch and the
    // groups go unused.
    if (uid == geteuid())
        return CallerFileAccess(uid, getegid(), {});
    passwd entry{};
    passwd *found = nullptr;
    // The strings in entry point into this buffer, so it must outlive the use of pw_name below.
    std::vector<char> buffer(1 << 14);
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
        why = "the user " + std::to_string(uid) + " is unknown to this system";
        return std::nullopt;
    }
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // When the list is too small, the call returns -1 and puts the needed number in count: with 70
    // groups the first try asks for 70 and the second fits. On success count is the number filled
    // in, to which the list is then cut.
    while (getgrouplist(found->pw_name, found->pw_gid, groups.data(), &count) < 0)
        groups.resize(static_cast<std::size_t>(count));
    groups.resize(static_cast<std::size_t>(count));
    return CallerFileAccess(uid, found->pw_gid, std::move(groups));
}

int CallerFileAccess::openAt(int folder, const std::string &name, int flags) const
{
    const Identity identity(*this);
    // No mode is passed on, so flags must not ask for a file to be created. The result is computed
    // before identity is destroyed.
    return identity.entered() ? openat(folder, name.c_str(), flags) : -1;
}

int CallerFileAccess::statAt(int folder, const std::string &name, struct stat &info) const
{
    const Identity identity(*this);
    return identity.entered() ? fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) : -1;
}

int CallerFileAccess::readLinkAt(int folder, const std::string &name, std::string &target) const
{
    const Identity identity(*this);
    if (!identity.entered())
        return -1;
    target.assign(PATH_MAX, '\0');
    const ssize_t length = readlinkat(folder, name.c_str(), target.data(), target.size());
    if (length < 0)
        return -1;
    // readlinkat cuts a long target without an error, so a completely filled buffer may hold only
    // part of it and is refused.
    if (static_cast<std::size_t>(length) >= target.size()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    target.resize(static_cast<std::size_t>(length));
    return 0;
}

std::optional<std::string> CallerFileAccess::realPath(const std::string &path) const
{
    const Identity identity(*this);
    if (!identity.entered())
        return std::nullopt;
    const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
    if (!resolved)
        return std::nullopt;
    return std::string(resolved.get());
}

} // namespace Platform
