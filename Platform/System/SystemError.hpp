#pragma once
// Builds the Error values of the system services from errno and GError results.

#include "Platform/Core/Error.hpp"

#include <string>

typedef struct _GError GError;

namespace Platform::SystemError {

// domain, the errno value as code, and "<what>: <strerror>" as message; userInfo "path".
Error fromErrno(const std::string &domain, int errnoValue, const std::string &what,
                const std::string &path = {});

// domain, the GError code, and "<what>: <GError message>"; userInfo "path" and "gioDomain".
Error fromGError(const std::string &domain, const GError *gerror, const std::string &what,
                 const std::string &path = {});

// Stores the error when the caller asked for it.
inline void report(Error *out, Error error)
{
    if (out)
        *out = std::move(error);
}

} // namespace Platform::SystemError
