/*
 * Reads, sets, lists and removes extended attributes through the l-variants of the xattr calls, so
 * a final symbolic link is addressed itself. Reading, listing and removing sort errno into plain
 * absence, which is no error, and real failure, which becomes an Error with the path; setting
 * reports every failure. Reading and listing ask for the size first and fetch second, so both try
 * again when the data grew in between. The recursive removal applies the single-item test and
 * removal to the walk's entries and goes on after a failure.
 */
#include "Platform/System/ExtendedAttributes.hpp"

#include "Platform/System/SystemError.hpp"
#include "Platform/System/TreeWalk.hpp"

#include <cerrno>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace Platform {

namespace {

// ENODATA means the item lacks the attribute, ENOTSUP that attributes of this kind are not
// supported there; neither is worth an error when reading or removing.
bool meansAbsent(int errnoValue)
{
    return errnoValue == ENODATA || errnoValue == ENOTSUP;
}

// The attribute name goes into the message and also under its own key, so it can be read back
// without parsing text.
Error attributeError(int errnoValue, const std::string &what, const std::string &path,
                     const std::string &name)
{
    Error error = SystemError::fromErrno(ExtendedAttributes::domain, errnoValue,
                                         what + " " + name + " of " + path, path);
    error.userInfo["attribute"] = name;
    return error;
}

} // namespace

std::optional<Data> ExtendedAttributes::get(const std::string &path, const std::string &name, Error *error)
{
    // The size may change between the two calls; retry while the value grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = lgetxattr(path.c_str(), name.c_str(), nullptr, 0);
        if (size < 0)
            break;
        Data value(static_cast<std::size_t>(size));
        const ssize_t read = lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        if (read >= 0) {
            // The value may have shrunk since its size was asked, so the buffer is cut to what was
            // read.
            value.resize(static_cast<std::size_t>(read));
            return value;
        }
        // ERANGE means the value outgrew the buffer; other errors would not go away by asking
        // again.
        if (errno != ERANGE)
            break;
    }
    if (!meansAbsent(errno))
        SystemError::report(error, attributeError(errno, "Cannot read attribute", path, name));
    return std::nullopt;
}

bool ExtendedAttributes::has(const std::string &path, const std::string &name)
{
    return lgetxattr(path.c_str(), name.c_str(), nullptr, 0) >= 0;
}

bool ExtendedAttributes::set(const std::string &path, const std::string &name, const Data &value,
                             Error *error)
{
    if (lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0)
        return true;
    // Missing support counts as a failure here, unlike in get and remove: a value that was not
    // stored must not pass as set.
    SystemError::report(error, attributeError(errno, "Cannot set attribute", path, name));
    return false;
}

bool ExtendedAttributes::remove(const std::string &path, const std::string &name, Error *error)
{
    if (lremovexattr(path.c_str(), name.c_str()) == 0 || meansAbsent(errno))
        return true;
    // Kept because the lookup below overwrites errno, and the error should tell why the removal
    // failed.
    const int removeErrno = errno;
    // Links refuse "user." attributes outright (EPERM), so they can never carry one.
    if (lgetxattr(path.c_str(), name.c_str(), nullptr, 0) < 0 && meansAbsent(errno))
        return true;
    SystemError::report(error, attributeError(removeErrno, "Cannot remove attribute", path, name));
    return false;
}

std::vector<std::string> ExtendedAttributes::list(const std::string &path, Error *error)
{
    std::string buffer;
    ssize_t read = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size = llistxattr(path.c_str(), nullptr, 0);
        // Zero means no attributes and a negative size a failure; read carries either out of the
        // loop.
        if (size <= 0) {
            read = size;
            break;
        }
        buffer.assign(static_cast<std::size_t>(size), '\0');
        read = llistxattr(path.c_str(), buffer.data(), buffer.size());
        if (read >= 0 || errno != ERANGE)
            break;
    }
    std::vector<std::string> names;
    if (read < 0) {
        if (!meansAbsent(errno))
            SystemError::report(
                error, SystemError::fromErrno(domain, errno, "Cannot list attributes of " + path, path));
        return names;
    }
    // The names lie back to back, each ended by a NUL. The 14 bytes of "user.a" and "user.b" give
    // stops at 6 and 13, with the second name starting at 7.
    buffer.resize(static_cast<std::size_t>(read));
    std::size_t start = 0;
    while (start < buffer.size()) {
        std::size_t stop = buffer.find('\0', start);
        if (stop == std::string::npos)
            stop = buffer.size();
        if (stop > start)
            names.push_back(buffer.substr(start, stop - start));
        start = stop + 1;
    }
    return names;
}

bool ExtendedAttributes::removeRecursively(const std::string &root, const std::string &name, Error *error)
{
    bool allRemoved = true;
    EveryEntryWalk([&](const TreeWalk::Entry &entry) {
        // Only items that carry the attribute are touched: links refuse user attributes.
        const auto item = entry.pathByDescriptor();
        Error failure;
        if (!has(item, name) || remove(item, name, &failure))
            return;
        // Only the first failure is reported, later ones just leave the answer false. The error is
        // built anew from the code, as the one from remove names the descriptor path instead of
        // the entry's own.
        if (allRemoved)
            SystemError::report(error, attributeError(int(failure.code), "Cannot remove attribute",
                                                      entry.path().string(), name));
        allRemoved = false;
    }).run(root);
    return allRemoved;
}

} // namespace Platform
