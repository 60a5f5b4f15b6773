/*
 * Runs one request on a libcurl easy handle. The constructor turns the request into options;
 * libcurl then calls receiveHeader for each header line and receiveBody for each piece of body.
 * Header lines build up the response until the final one is complete, which is then offered to
 * onResponse before any body is passed on. A callback stops the transfer by returning 0, after
 * noting the reason in refused_ or sinkFailed_ or finding the task cancelled. finish reads those
 * marks to choose the error, and either finish or finishCancelled hands the response out once.
 */
#include "Platform/Net/HttpTransfer.hpp"

#include "Platform/Core/TrimmedText.hpp"
#include "Platform/Net/HttpError.hpp"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <memory>

namespace Platform {

namespace {

constexpr const char *AllowedProtocols = "http,https";

// A 304 answers a conditional request and leads nowhere. A 3xx without Location cannot be
// followed, so it is delivered as a final response.
bool isFollowedRedirect(long status, const HttpHeaders &headers)
{
    return status >= 300 && status <= 399 && status != 304 && headers.contains("Location");
}

// The Location resolved against the address that answered with it, as libcurl will follow it.
std::string redirectTarget(const std::string &from, const std::string &location)
{
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), &curl_url_cleanup);
    // Setting a second URL on the same handle resolves it against the first: path /a/b with
    // Location "c" gives /a/c. If either cannot be parsed, the Location is returned as it came.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, from.c_str(), 0) != CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return location;
    char *text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK)
        return location;
    // The text belongs to libcurl, so it is copied before being freed.
    std::string resolved = text;
    curl_free(text);
    return resolved;
}

} // namespace

HttpTransfer::HttpTransfer(const HttpRequest &request, HttpTaskHandlers handlers,
                           std::shared_ptr<HttpTask> task, const CookieJar &cookieJar,
                           const std::string &defaultUserAgent)
    : handlers_(std::move(handlers)), task_(std::move(task)), followRedirects_(request.followRedirects),
      allowRedirect_(request.allowRedirect)
{
    easy_ = curl_easy_init();
    // libcurl keeps this pointer, here and as the callbacks' data, so the object must stay at its
    // address while the handle lives.
    curl_easy_setopt(easy_, CURLOPT_PRIVATE, this);
    curl_easy_setopt(easy_, CURLOPT_URL, request.url.c_str());
    // Keeps libcurl from using signals for timeouts, which do not mix with a multithreaded
    // process.
    curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
    curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, AllowedProtocols);
    // Redirects have their own protocol list, so a Location cannot lead to another scheme such as
    // file.
    curl_easy_setopt(easy_, CURLOPT_REDIR_PROTOCOLS_STR, AllowedProtocols);
    curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, request.followRedirects ? 1L : 0L);
    curl_easy_setopt(easy_, CURLOPT_MAXREDIRS, request.maxRedirects);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy_, CURLOPT_SSL_VERIFYHOST, 2L);

    switch (request.method) {
    case HttpMethod::Get:
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        break;
    case HttpMethod::Head:
        curl_easy_setopt(easy_, CURLOPT_NOBODY, 1L);
        break;
    case HttpMethod::Post:
        curl_easy_setopt(easy_, CURLOPT_POST, 1L);
        // The size must be set before COPYPOSTFIELDS, which copies that many bytes; otherwise the
        // body would be cut at its first zero byte. The copy also frees the request from having to
        // outlive this constructor.
        curl_easy_setopt(easy_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy_, CURLOPT_COPYPOSTFIELDS, request.body.c_str());
        break;
    }

    // Idle, not total: a download may run for hours as long as bytes keep coming.
    const double idle = std::max(1.0, request.idleTimeout);
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // An idleTimeout of 2.5 gives 3 seconds here, since libcurl takes whole seconds, and 2500 ms
    // for connecting. Values below 1 were raised to 1, because 0 would switch the speed check off.
    curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, static_cast<long>(std::ceil(idle)));
    curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(idle * 1000));
    if (request.timeout)
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT_MS, static_cast<long>(*request.timeout * 1000));
    if (request.decodeContent)
        curl_easy_setopt(easy_, CURLOPT_ACCEPT_ENCODING, "");
    if (request.receiveBufferBytes)
        curl_easy_setopt(easy_, CURLOPT_BUFFERSIZE,
                         std::clamp(*request.receiveBufferBytes, 1024L, 512L << 10));

    HttpHeaders headers = request.headers;
    // The range replaces a Range header set by the caller, so only one is sent.
    if (request.range)
        headers.set("Range", request.range->headerValue());
    if (request.method == HttpMethod::Post && !headers.contains("Expect"))
        headers.add("Expect", ""); // no 100-continue round trip
    // The caller's header wins, then the request's userAgent, then the client's default.
    if (!headers.contains("User-Agent")) {
        const std::string &agent = request.userAgent.empty() ? defaultUserAgent : request.userAgent;
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, agent.c_str());
    }
    for (const auto &[name, value] : headers.fields()) {
        // libcurl removes a header given as "Name:" and sends an empty one given as "Name;".
        std::string line = value.empty() && name != "Expect" ? name + ";" : name + ": " + value;
        // The list copies each line, so the local string may go.
        headerList_ = curl_slist_append(headerList_, line.c_str());
    }
    // libcurl does not copy the list; it must live until the handle is cleaned up.
    curl_easy_setopt(easy_, CURLOPT_HTTPHEADER, headerList_);

    cookieJar.attach(easy_);

    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &HttpTransfer::receiveHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &HttpTransfer::receiveBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
}

HttpTransfer::~HttpTransfer()
{
    // The handle still refers to the header list, so it goes first.
    curl_easy_cleanup(easy_);
    curl_slist_free_all(headerList_);
}

// libcurl hands over one complete header line per call, without a terminating zero. Any return
// value other than the length given aborts the transfer.
std::size_t HttpTransfer::receiveHeader(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *transfer = static_cast<HttpTransfer *>(self);
    const std::size_t length = size * count;
    if (transfer->task_->isCancelled())
        return 0;
    std::string line(data, length);
    // Without its line ending, the blank line that closes a header block becomes an empty string,
    // which headerLine takes as the end.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    transfer->headerLine(std::move(line));
    return transfer->refused_ ? 0 : length;
}

// Sorts each line into trailer, status line, field, folded continuation or end of block. Only the
// end of a block leads to a decision about the response.
void HttpTransfer::headerLine(std::string line)
{
    if (responseDelivered_) {
        // Trailers of a chunked body.
        if (auto colon = line.find(':'); colon != std::string::npos)
            response_.headers.add(trimmedText(line.substr(0, colon), " \t"),
                                  trimmedText(line.substr(colon + 1), " \t"));
        return;
    }
    // Clearing here keeps a redirect's fields, such as its Location, out of the response that
    // follows.
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response: an interim one or a redirect came before it.
        response_.headers.clear();
        return;
    }
    if (!line.empty()) {
        if ((line.front() == ' ' || line.front() == '\t') && !response_.headers.empty()) {
            // Obsolete line folding continues the previous field.
            response_.headers.appendToLastValue(" " + trimmedText(line, " \t"));
        } else if (auto colon = line.find(':'); colon != std::string::npos) {
            response_.headers.add(trimmedText(line.substr(0, colon), " \t"),
                                  trimmedText(line.substr(colon + 1), " \t"));
        }
        return;
    }
    // The blank line ends a header block.
    collectResponseInfo();
    // Interim 1xx responses are skipped; the real one starts with its own status line.
    const long status = response_.statusCode;
    if (status < 200)
        return;
    // A redirect about to be followed is not shown to onResponse; only allowRedirect_ may stop it.
    // With following turned off, the 3xx itself is delivered as the final response.
    if (followRedirects_ && isFollowedRedirect(status, response_.headers)) {
        if (allowRedirect_ &&
            !allowRedirect_(response_.url, redirectTarget(response_.url, *response_.headers.value("Location"))))
            refused_ = true;
        return;
    }
    if (!deliverResponse())
        refused_ = true;
}

// The status stays 0 when no response arrived. Passing the address to the task lets matchesUrl
// find it under its redirected URL.
void HttpTransfer::collectResponseInfo()
{
    long status = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
    response_.statusCode = status;
    char *url = nullptr;
    // The pointer belongs to the handle, so both uses copy the text.
    if (curl_easy_getinfo(easy_, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
        response_.url = url;
        task_->setCurrentUrl(url);
    }
}

bool HttpTransfer::deliverResponse()
{
    // Set before the handler runs, so later header lines count as trailers and receiveBody does
    // not deliver again.
    responseDelivered_ = true;
    // Taken once here, so that trailers cannot change the total that onProgress reports.
    expectedLength_ = response_.expectedContentLength();
    if (handlers_.onResponse)
        return handlers_.onResponse(response_);
    return true;
}

// Follows the same rule as receiveHeader: returning anything but the full length ends the
// transfer.
std::size_t HttpTransfer::receiveBody(char *data, std::size_t size, std::size_t count, void *self)
{
    auto *transfer = static_cast<HttpTransfer *>(self);
    const std::size_t length = size * count;
    if (transfer->task_->isCancelled())
        return 0;
    if (!transfer->responseDelivered_) {
        // A body without a blank line before it (HTTP/0.9 style); judge the response now.
        transfer->collectResponseInfo();
        if (!transfer->deliverResponse()) {
            transfer->refused_ = true;
            return 0;
        }
    }
    std::string_view bytes(data, length);
    if (transfer->handlers_.onData) {
        // The view points into libcurl's buffer and is valid only during this call.
        if (!transfer->handlers_.onData(bytes)) {
            transfer->sinkFailed_ = true;
            return 0;
        }
    } else {
        transfer->response_.body.append(bytes);
    }
    // Bytes count only once stored: pieces of 1000 and 500 report 1000, then 1500. With
    // decodeContent these are decoded bytes, while the expected length is the compressed size.
    transfer->response_.bytesReceived += length;
    if (transfer->handlers_.onProgress)
        transfer->handlers_.onProgress(static_cast<std::int64_t>(transfer->response_.bytesReceived),
                                       transfer->expectedLength_);
    return length;
}

// Moves the response out, so it may be called only once. Status and URL are read again first,
// because a transfer that failed before its headers ended has not collected them.
HttpResult HttpTransfer::result(std::optional<Error> error)
{
    collectResponseInfo();
    HttpResult outcome;
    outcome.response = std::move(response_);
    outcome.error = std::move(error);
    return outcome;
}

// Ends the transfer without a curl code; whatever had arrived stays in the response.
HttpResult HttpTransfer::finishCancelled()
{
    return result(httpError(HttpErrorCode::Cancelled, task_->originalUrl(), "The request was cancelled."));
}

HttpResult HttpTransfer::finish(int curlCode)
{
    // A transfer that completed counts as a success even if cancel() came in late.
    if (curlCode == CURLE_OK)
        return result(std::nullopt);
    // Refusal, cancellation and a failed sink all stop a callback the same way, so the curl code
    // cannot tell them apart and the marks decide. Refusal comes first, so it keeps its "Refused"
    // entry even if the task was cancelled as well.
    if (refused_) {
        Error error = httpError(HttpErrorCode::Cancelled, task_->originalUrl(), "The response was refused.");
        error.userInfo["Refused"] = true;
        return result(std::move(error));
    }
    if (task_->isCancelled())
        return finishCancelled();
    if (sinkFailed_)
        return result(httpError(HttpErrorCode::CannotWriteBody, task_->originalUrl(),
                                "The response body could not be stored."));
    return result(httpErrorFromCurl(curlCode, task_->originalUrl(), errorText_));
}

} // namespace Platform
