#pragma once
// The cookie store of a WebKitGTK network session, seen through WebCookieStore.

#include "Platform/Web/WebCookieStore.hpp"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace Platform {

class WebView;

class WebKitCookieStore : public WebCookieStore {
  public:
    // The session must outlive the store (it is the web view's, which lives for the process).
    explicit WebKitCookieStore(WebKitNetworkSession *session);
    static WebKitCookieStore forWebView(const WebView &view);

    void fetchCookieRecordNames(std::function<void(std::vector<std::string>)> completion) override;
    void getAllCookies(std::function<void(std::vector<Cookie>)> completion) override;
    void setCookie(const Cookie &cookie, std::function<void()> completion) override;

  private:
    WebKitNetworkSession *session_;
};

} // namespace Platform
