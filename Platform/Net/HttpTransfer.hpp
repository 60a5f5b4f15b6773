#pragma once
// One request's libcurl easy handle, set up from an HttpRequest, with the callbacks that
// collect the response and hand it to the task's handlers. Lives on the client's network
// thread once submitted; used by HttpClient only.

#include "Platform/Net/CookieJar.hpp"
#include "Platform/Net/HttpRequest.hpp"
#include "Platform/Net/HttpResponse.hpp"
#include "Platform/Net/HttpTask.hpp"
#include "Platform/Net/HttpTaskHandlers.hpp"

#include <memory>
#include <string>

struct curl_slist;

namespace Platform {

class HttpTransfer {
  public:
    HttpTransfer(const HttpRequest &request, HttpTaskHandlers handlers, std::shared_ptr<HttpTask> task,
                 const CookieJar &cookieJar, const std::string &defaultUserAgent);
    ~HttpTransfer();
    HttpTransfer(const HttpTransfer &) = delete;
    HttpTransfer &operator=(const HttpTransfer &) = delete;

    CURL *easy() const { return easy_; }
    const std::shared_ptr<HttpTask> &task() const { return task_; }
    const HttpTaskHandlers &handlers() const { return handlers_; }

    // The outcome for libcurl's result code of the finished transfer.
    HttpResult finish(int curlCode);
    // The outcome of a transfer stopped before libcurl finished it.
    HttpResult finishCancelled();

  private:
    static std::size_t receiveHeader(char *data, std::size_t size, std::size_t count, void *self);
    static std::size_t receiveBody(char *data, std::size_t size, std::size_t count, void *self);
    void headerLine(std::string line);
    // Runs the response hook once; false when it refused the response.
    bool deliverResponse();
    void collectResponseInfo();
    HttpResult result(std::optional<Error> error);

    CURL *easy_ = nullptr;
    curl_slist *headerList_ = nullptr;
    HttpTaskHandlers handlers_;
    std::shared_ptr<HttpTask> task_;
    bool followRedirects_ = true;
    std::function<bool(const std::string &, const std::string &)> allowRedirect_;

    HttpResponse response_;
    std::int64_t expectedLength_ = -1;
    bool responseDelivered_ = false;
    bool refused_ = false;
    bool sinkFailed_ = false;
    char errorText_[256] = {};
};

} // namespace Platform
