/*
 * Marks how closely a cookie matches a list of others and formats its log line. The search ends at
 * the first cookie with the same name and value, so an identical one further down the list does
 * not improve the mark.
 */
#include "Client/MainWindow/VDDebugCookieMark.hpp"

namespace {

bool sameInEveryProperty(const Platform::Cookie &a, const Platform::Cookie &b)
{
    return a.name == b.name && a.value == b.value && a.domain == b.domain && a.path == b.path &&
           a.expires == b.expires && a.secure == b.secure && a.httpOnly == b.httpOnly;
}

} // namespace

std::string VDDebugCookieMark(const Platform::Cookie &cookie, const std::vector<Platform::Cookie> &shared)
{
    for (const auto &candidate : shared) {
        // A cookie of the same name but another value does not end the search; a later one may
        // still match.
        if (candidate.name != cookie.name)
            continue;
        if (sameInEveryProperty(candidate, cookie))
            return "✅";
        if (candidate.value == cookie.value)
            return "☑️";
    }
    return "❌";
}

std::string VDDebugCookieLine(const std::string &source, const Platform::Cookie &cookie,
                              const std::string &mark)
{
    std::string line = "🍪 [" + source + "] " + cookie.name + "  (" + std::to_string(cookie.value.size()) +
                       " bytes)  " + cookie.domain;
    if (!mark.empty())
        line += "   " + mark;
    return line;
}
