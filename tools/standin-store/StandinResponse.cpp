/*
 * Builds whole responses in memory. The html() and text() helpers only choose a UTF-8 content type
 * and pass on to withContentType(), which lists Content-Type first, so headers added by callers
 * follow it.
 */
#include "tools/standin-store/StandinResponse.hpp"

namespace OrvelleStandin {

StandinResponse StandinResponse::withContentType(std::string contentType, std::string body, int status)
{
    StandinResponse response;
    response.status = status;
    response.headers.emplace_back("Content-Type", std::move(contentType));
    response.body = std::move(body);
    return response;
}

StandinResponse StandinResponse::html(std::string body, int status)
{
    return withContentType("text/html; charset=utf-8", std::move(body), status);
}

StandinResponse StandinResponse::text(std::string body, int status)
{
    return withContentType("text/plain; charset=utf-8", std::move(body), status);
}

} // namespace OrvelleStandin
