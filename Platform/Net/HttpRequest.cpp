/*
 * Spells out methods and byte ranges as HTTP writes them.
 */
#include "Platform/Net/HttpRequest.hpp"

namespace Platform {

const char *httpMethodName(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Get:
        return "GET";
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Head:
        return "HEAD";
    }
    return "GET";
}

// ofLength(500, 100) gives "bytes=500-599"; without last, the result is "bytes=500-".
std::string ByteRange::headerValue() const
{
    std::string value = "bytes=" + std::to_string(first) + "-";
    if (last)
        value += std::to_string(*last);
    return value;
}

} // namespace Platform
