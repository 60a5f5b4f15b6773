#pragma once
// Errors of the update framework: one domain, the codes its delegate reads, the key of the
// no-update reason and of an underlying error (a nested error kept in the user info).

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace Platform::UpdaterError {

inline constexpr const char *domain = "OUUpdaterErrorDomain";
inline constexpr const char *noUpdateReasonKey = "OUNoUpdateFoundReason";
inline constexpr const char *underlyingErrorKey = "NSUnderlyingError";

enum Code : std::int64_t {
    NoUpdate = 1001,
    AppcastError = 1002,
    DownloadFailed = 2001,
    SignatureError = 3001,
    UnarchivingError = 3002,
    ValidationError = 3003,
    InstallationError = 4001,
    InstallationCanceled = 4007,
};

enum NoUpdateReason : std::int64_t {
    OnLatestVersion = 1,
    OnNewerThanLatestVersion = 2,
    NoItemForThisSystem = 3,
};

Error make(std::int64_t code, const std::string &message);
Error noUpdate(NoUpdateReason reason, const std::string &message);
// The error with another one kept beneath it.
Error withUnderlying(Error error, const Error &underlying);
std::optional<Error> underlying(const Error &error);
// The no-update reason in the user info, when there is one.
std::optional<std::int64_t> noUpdateReason(const Error &error);

} // namespace Platform::UpdaterError
