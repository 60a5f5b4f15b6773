/*
 * Turns libcurl result codes into the client's own errors. The int code is first looked up in a
 * table of a stable code and a readable message, then a plain error is built from those, and
 * libcurl's number and text are added to userInfo. Nothing here keeps state, so both functions may
 * be called from any thread.
 */
#include "Platform/Net/HttpError.hpp"

#include <curl/curl.h>

namespace Platform {

namespace {

// The message points at a string literal, so a Mapping can be copied and returned freely.
struct Mapping {
    std::int64_t code;
    const char *message;
};

Mapping mappingFor(CURLcode curlCode)
{
    switch (curlCode) {
    case CURLE_URL_MALFORMAT:
        return {HttpErrorCode::BadURL, "The URL is not valid."};
    case CURLE_UNSUPPORTED_PROTOCOL:
        return {HttpErrorCode::UnsupportedURL, "The URL's scheme is not supported."};
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return {HttpErrorCode::CannotFindHost, "The server could not be found."};
    case CURLE_COULDNT_CONNECT:
        return {HttpErrorCode::CannotConnectToHost, "Could not connect to the server."};
    case CURLE_OPERATION_TIMEDOUT:
        return {HttpErrorCode::TimedOut, "The request timed out."};
    // The connection broke or fell silent after it was made; a body shorter than announced counts
    // here too.
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return {HttpErrorCode::NetworkConnectionLost, "The network connection was lost."};
    case CURLE_TOO_MANY_REDIRECTS:
        return {HttpErrorCode::TooManyRedirects, "Too many HTTP redirects."};
    case CURLE_BAD_CONTENT_ENCODING:
        return {HttpErrorCode::CannotDecodeContent, "The response body could not be decoded."};
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return {HttpErrorCode::SecureConnectionFailed,
                "A secure connection to the server could not be made."};
    case CURLE_ABORTED_BY_CALLBACK:
        return {HttpErrorCode::Cancelled, "The request was cancelled."};
    // libcurl reports this when a callback accepts fewer bytes than it was given.
    // HttpTransfer::finish sorts out refusals, cancellations and failed sinks before it asks for
    // this mapping.
    case CURLE_WRITE_ERROR:
        return {HttpErrorCode::CannotWriteBody, "The response body could not be stored."};
    default:
        return {HttpErrorCode::Unknown, "The request failed."};
    }
}

} // namespace

Error httpError(std::int64_t code, const std::string &url, const std::string &message)
{
    // An empty url leaves the "URL" key out rather than storing an empty value.
    Error error{HttpErrorDomain, code, message, {}};
    if (!url.empty())
        error.userInfo["URL"] = url;
    return error;
}

// For example, CURLE_OPERATION_TIMEDOUT (28) becomes code -1001 with CurlCode 28. Codes that share
// a mapping stay distinguishable through CurlCode.
Error httpErrorFromCurl(int curlCode, const std::string &url, const std::string &detail)
{
    Mapping mapping = mappingFor(static_cast<CURLcode>(curlCode));
    Error error = httpError(mapping.code, url, mapping.message);
    error.userInfo["CurlCode"] = curlCode;
    error.userInfo["CurlMessage"] =
        detail.empty() ? std::string(curl_easy_strerror(static_cast<CURLcode>(curlCode))) : detail;
    return error;
}

} // namespace Platform
