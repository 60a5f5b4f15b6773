#include "Platform/Net/HttpResponse.hpp"

#include <charconv>

namespace Platform {

std::int64_t HttpResponse::expectedContentLength() const
{
    auto text = headers.value("Content-Length");
    if (!text)
        return -1;
    std::size_t start = text->find_first_not_of(" \t");
    std::size_t end = text->find_last_not_of(" \t");
    if (start == std::string::npos)
        return -1;
    std::int64_t length = -1;
    const char *first = text->data() + start;
    const char *last = text->data() + end + 1;
    auto [ptr, ec] = std::from_chars(first, last, length);
    if (ec != std::errc() || ptr != last || length < 0)
        return -1;
    return length;
}

} // namespace Platform
