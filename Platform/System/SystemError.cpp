/*
 * Turns errno values and GLib errors into the program's Error, joining the caller's text with the
 * system's and storing a non-empty path in userInfo.
 */
#include "Platform/System/SystemError.hpp"

#include <cstring>
#include <glib.h>

namespace Platform::SystemError {

Error fromErrno(const std::string &domain, int errnoValue, const std::string &what, const std::string &path)
{
    Error error{domain, errnoValue, what + ": " + std::strerror(errnoValue), {}};
    if (!path.empty())
        error.userInfo["path"] = path;
    return error;
}

Error fromGError(const std::string &domain, const GError *gerror, const std::string &what,
                 const std::string &path)
{
    // A null gerror is allowed: the code is then 0 and the message is the caller's text alone.
    Error error{domain, gerror ? gerror->code : 0, what, {}};
    if (gerror) {
        error.message += std::string(": ") + gerror->message;
        error.userInfo["gioDomain"] = g_quark_to_string(gerror->domain);
    }
    if (!path.empty())
        error.userInfo["path"] = path;
    return error;
}

} // namespace Platform::SystemError
