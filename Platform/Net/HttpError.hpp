#pragma once
// Transport errors of the HTTP client: domain "HttpClient", codes named after what happened
// rather than after libcurl's numbers, which stay in userInfo["CurlCode"].

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace Platform {

namespace HttpErrorCode {
inline constexpr std::int64_t Unknown = -1;
inline constexpr std::int64_t Cancelled = -999;
inline constexpr std::int64_t BadURL = -1000;
inline constexpr std::int64_t TimedOut = -1001;
inline constexpr std::int64_t UnsupportedURL = -1002;
inline constexpr std::int64_t CannotFindHost = -1003;
inline constexpr std::int64_t CannotConnectToHost = -1004;
inline constexpr std::int64_t NetworkConnectionLost = -1005;
inline constexpr std::int64_t TooManyRedirects = -1007;
inline constexpr std::int64_t CannotDecodeContent = -1016;
inline constexpr std::int64_t SecureConnectionFailed = -1200;
inline constexpr std::int64_t CannotWriteBody = -3003;
} // namespace HttpErrorCode

inline constexpr const char *HttpErrorDomain = "HttpClient";

// The error for a libcurl result code (anything but CURLE_OK); detail is libcurl's own text.
Error httpErrorFromCurl(int curlCode, const std::string &url, const std::string &detail = {});
Error httpError(std::int64_t code, const std::string &url, const std::string &message);

} // namespace Platform
