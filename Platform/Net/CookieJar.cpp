/*
 * Keeps cookies inside a libcurl share handle and exchanges them with it as text lines in the
 * Netscape cookie format. Setting, listing and clearing each go through a short-lived easy handle
 * attached to the share; the cookies belong to the share, so they outlast that handle. setCookie
 * builds the kind of line that parseNetscapeLine takes apart, so the two must agree on the order
 * of fields. libcurl calls back to take one of locks_ when a transfer touches the shared data.
 */
#include "Platform/Net/CookieJar.hpp"

#include "Platform/Net/CurlGlobal.hpp"
#include "Platform/Net/HttpError.hpp"

#include <curl/curl.h>
#include <sstream>

namespace Platform {

namespace {

constexpr const char *HttpOnlyPrefix = "#HttpOnly_";

bool hasControlCharacters(const std::string &text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

std::vector<std::string> splitTabs(const std::string &line)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream stream(line);
    while (std::getline(stream, part, '\t'))
        parts.push_back(part);
    // getline yields nothing after a final tab, so without this a cookie with an empty value would
    // come out with six fields instead of seven and be dropped.
    if (!line.empty() && line.back() == '\t')
        parts.emplace_back();
    return parts;
}

// One line of libcurl's Netscape cookie format.
std::optional<Cookie> parseNetscapeLine(std::string line)
{
    Cookie cookie;
    if (line.rfind(HttpOnlyPrefix, 0) == 0) {
        cookie.httpOnly = true;
        line.erase(0, std::char_traits<char>::length(HttpOnlyPrefix));
    }
    auto parts = splitTabs(line);
    if (parts.size() < 7)
        return std::nullopt;
    cookie.domain = parts[0];
    // The second field says whether subdomains match. The leading dot carries that in
    // Cookie::domain, so a listed cookie that is set again keeps its scope.
    if (parts[1] == "TRUE" && !cookie.domain.empty() && cookie.domain.front() != '.')
        cookie.domain.insert(cookie.domain.begin(), '.');
    cookie.path = parts[2];
    cookie.secure = parts[3] == "TRUE";
    std::int64_t expires = std::strtoll(parts[4].c_str(), nullptr, 10);
    if (expires > 0)
        cookie.expires = expires;
    cookie.name = parts[5];
    cookie.value = parts[6];
    return cookie;
}

using Locks = std::array<std::mutex, 16>;
// libcurl's data kind is used directly as an index into the locks, so the array must cover every
// kind.
static_assert(CURL_LOCK_DATA_LAST <= 16);

void lockShared(CURL *, curl_lock_data data, curl_lock_access, void *locks)
{
    static_cast<Locks *>(locks)->at(static_cast<std::size_t>(data)).lock();
}

void unlockShared(CURL *, curl_lock_data data, void *locks)
{
    static_cast<Locks *>(locks)->at(static_cast<std::size_t>(data)).unlock();
}

} // namespace

CookieJar::CookieJar()
{
    CurlGlobal::ensureInitialised();
    share_ = curl_share_init();
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, &lockShared);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &unlockShared);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, &locks_);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

CookieJar::~CookieJar()
{
    // libcurl refuses to free a share that an easy handle still uses, so attached transfers must
    // be gone by now.
    curl_share_cleanup(share_);
}

std::shared_ptr<CookieJar> CookieJar::shared()
{
    // Never destroyed: transfers of static clients may still hold it during exit.
    static auto *jar = new std::shared_ptr<CookieJar>(std::make_shared<CookieJar>());
    return *jar;
}

void CookieJar::attach(CURL *easy) const
{
    curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    // An empty file name turns the cookie engine on without reading any file.
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

void CookieJar::command(const std::string &line) const
{
    CURL *easy = curl_easy_init();
    attach(easy);
    curl_easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    curl_easy_cleanup(easy);
}

std::optional<Error> CookieJar::setCookie(const Cookie &cookie)
{
    auto invalid = [&](const std::string &why) {
        return httpError(HttpErrorCode::Unknown, {},
                         "The cookie \u201c" + cookie.name + "\u201d cannot be stored: " + why);
    };
    if (cookie.name.empty())
        return invalid("it has no name.");
    if (cookie.domain.empty() || cookie.domain == ".")
        return invalid("it has no domain.");
    // A tab or line break would shift or split the fields of the tab-separated line built below.
    for (const std::string *field : {&cookie.name, &cookie.value, &cookie.domain, &cookie.path})
        if (hasControlCharacters(*field))
            return invalid("it contains control characters.");
    if (cookie.name.find_first_of("=; ") != std::string::npos || cookie.value.find(';') != std::string::npos)
        return invalid("its name or value contains a separator.");
    if (cookie.path.empty() || cookie.path.front() != '/')
        return invalid("its path does not start with \u201c/\u201d.");

    // front() is valid because an empty domain was refused above. A secure session cookie a=b for
    // ".host" at "/" becomes the fields .host, TRUE, /, TRUE, 0, a, b.
    const bool subdomains = cookie.domain.front() == '.';
    std::string line = cookie.httpOnly ? HttpOnlyPrefix : "";
    line += cookie.domain;
    line += subdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires.value_or(0));
    line += "\t" + cookie.name + "\t" + cookie.value;
    command(line);
    return std::nullopt;
}

std::vector<Cookie> CookieJar::cookies() const
{
    std::vector<Cookie> result;
    CURL *easy = curl_easy_init();
    attach(easy);
    curl_slist *list = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
        // The list is a copy that this call owns and frees below; lines with fewer than seven
        // fields are skipped.
        for (curl_slist *item = list; item; item = item->next)
            if (auto cookie = parseNetscapeLine(item->data))
                result.push_back(std::move(*cookie));
        curl_slist_free_all(list);
    }
    curl_easy_cleanup(easy);
    return result;
}

void CookieJar::removeAll()
{
    // libcurl takes the word ALL in place of a cookie line as the order to erase the cookies it
    // holds.
    command("ALL");
}

} // namespace Platform
