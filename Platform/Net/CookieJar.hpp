#pragma once
// The cookies of the process: one libcurl share handle that every HTTP client attaches its
// transfers to, so a cookie one request receives goes with the next. Cookies of other
// sources (the web view) are copied in with setCookie.

#include "Platform/Core/Error.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

typedef void CURLSH;
typedef void CURL;

namespace Platform {

struct Cookie {
    std::string name;
    std::string value;
    // A leading "." makes the cookie go to subdomains too; without it the host must match.
    std::string domain;
    std::string path = "/";
    // Seconds since 1970; none for a cookie that lasts for the session.
    std::optional<std::int64_t> expires;
    bool secure = false;
    bool httpOnly = false;
};

class CookieJar {
  public:
    CookieJar();
    ~CookieJar();
    CookieJar(const CookieJar &) = delete;
    CookieJar &operator=(const CookieJar &) = delete;

    // The jar of every client that is not given one of its own.
    static std::shared_ptr<CookieJar> shared();

    // Adds or replaces a cookie; an error for a cookie the jar cannot hold (empty name or
    // domain, control characters, or separators in the name).
    std::optional<Error> setCookie(const Cookie &cookie);
    std::vector<Cookie> cookies() const;
    void removeAll();

    // Attaches a transfer to the jar and switches its cookie engine on.
    void attach(CURL *easy) const;

  private:
    // Runs a cookie-list command through a scratch transfer attached to the share.
    void command(const std::string &line) const;

    CURLSH *share_ = nullptr;
    // One lock per kind of shared data (libcurl's curl_lock_data values).
    std::array<std::mutex, 16> locks_;
};

} // namespace Platform
