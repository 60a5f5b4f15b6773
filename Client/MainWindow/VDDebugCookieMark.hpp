#pragma once
// The cookie dump's comparison of a web view cookie with the shared jar, and its log line,
// which names the cookie and the length of its value but never the value: log lines end up
// in crash reports.

#include "Platform/Net/CookieJar.hpp"

#include <string>
#include <vector>

// "✅" for a same-named cookie equal in every property, "☑️" for one with the same value
// (the first such one decides), "❌" when none.
std::string VDDebugCookieMark(const Platform::Cookie &cookie, const std::vector<Platform::Cookie> &shared);

std::string VDDebugCookieLine(const std::string &source, const Platform::Cookie &cookie,
                              const std::string &mark = {});
