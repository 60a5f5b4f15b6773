#pragma once
// The cookie side of a web view's website data store, as the client's cookie backup needs
// it. Answers arrive on the main thread, later. Toolkit-free, so non-UI code can hold one.

#include "Platform/Net/CookieJar.hpp"

#include <functional>
#include <string>
#include <vector>

namespace Platform {

class WebCookieStore {
  public:
    virtual ~WebCookieStore() = default;

    // The display names (domains) of the store's website data records that hold cookies.
    virtual void fetchCookieRecordNames(std::function<void(std::vector<std::string>)> completion) = 0;
    virtual void getAllCookies(std::function<void(std::vector<Cookie>)> completion) = 0;
    virtual void setCookie(const Cookie &cookie, std::function<void()> completion) = 0;
};

} // namespace Platform
