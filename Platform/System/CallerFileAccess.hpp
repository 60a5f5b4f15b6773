#pragma once
// What root reads on behalf of the user who asked it, it reads with that user's rights: each
// call switches the file-system identity (fsuid, fsgid and groups) to the user's for its
// length, so a folder she cannot enter or a file she cannot read is refused as it would be
// to her. The groups belong to the whole process: for single-threaded callers.

#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

namespace Platform {

class CallerFileAccess {
  public:
    // The user who asked: the one pkexec names in PKEXEC_UID when it started this program,
    // else the real user. Nullopt (with the reason) for a user the system does not know.
    static std::optional<CallerFileAccess> ofCaller(std::string &why);
    static std::optional<CallerFileAccess> ofUser(uid_t uid, std::string &why);

    uid_t uid() const { return uid_; }

    // As openat, fstatat without following a link, readlinkat and realpath, with the user's
    // rights. -1 (nullopt) with errno set on failure.
    int openAt(int folder, const std::string &name, int flags) const;
    int statAt(int folder, const std::string &name, struct stat &info) const;
    int readLinkAt(int folder, const std::string &name, std::string &target) const;
    std::optional<std::string> realPath(const std::string &path) const;

  private:
    class Identity;
    CallerFileAccess(uid_t uid, gid_t gid, std::vector<gid_t> groups)
        : uid_(uid), gid_(gid), groups_(std::move(groups))
    {
    }

    uid_t uid_;
    gid_t gid_;
    std::vector<gid_t> groups_;
};

} // namespace Platform
