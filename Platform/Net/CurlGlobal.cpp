/*
 * Runs curl_global_init once per process; threads arriving meanwhile wait until it has finished.
 */
#include "Platform/Net/CurlGlobal.hpp"

#include <curl/curl.h>
#include <mutex>

namespace Platform::CurlGlobal {

void ensureInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace Platform::CurlGlobal
