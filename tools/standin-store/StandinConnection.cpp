/*
 * Writes one HTTP response by hand onto a civetweb connection. send calls sendHead and then writes
 * the body, while a caller that streams can use sendHead and write separately, head first. Two
 * flags guard the order: a second head is refused, and nothing is written once the connection is
 * marked as dropped.
 */
#include "tools/standin-store/StandinConnection.hpp"

#include <civetweb.h>
#include <strings.h>

namespace OrvelleStandin {

StandinConnection::StandinConnection(mg_connection *connection, bool keepAlive)
    : connection_(connection), keepAlive_(keepAlive)
{
}

const char *StandinConnection::reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 416:
        return "Range Not Satisfiable";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    // Codes outside the list still need some phrase in the status line.
    default:
        return "Status";
    }
}

bool StandinConnection::sendHead(int status, const std::vector<std::pair<std::string, std::string>> &headers,
                                 std::optional<std::uint64_t> contentLength)
{
    if (headSent_ || dropped_)
        return false;
    // Set before writing, so a head that failed halfway is not followed by another.
    headSent_ = true;
    status_ = status;
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    bool hasLength = false;
    for (const auto &[name, value] : headers) {
        // A length given by the caller wins over contentLength, whatever its letter case, so it is
        // not sent twice.
        if (strcasecmp(name.c_str(), "Content-Length") == 0)
            hasLength = true;
        head += name + ": " + value + "\r\n";
    }
    if (contentLength && !hasLength)
        head += "Content-Length: " + std::to_string(*contentLength) + "\r\n";
    // Without a length the client can find the end of the body only when the connection closes, so
    // keep-alive needs one.
    head += keepAlive_ && (contentLength || hasLength) ? "Connection: keep-alive\r\n\r\n"
                                                       : "Connection: close\r\n\r\n";
    return write(head);
}

bool StandinConnection::send(const StandinResponse &response)
{
    if (!sendHead(response.status, response.headers, response.body.size()))
        return false;
    return response.body.empty() || write(response.body);
}

bool StandinConnection::write(std::string_view bytes)
{
    if (dropped_)
        return false;
    // A short or failed write counts as false.
    return mg_write(connection_, bytes.data(), bytes.size()) == static_cast<int>(bytes.size());
}

} // namespace OrvelleStandin
