#pragma once
// The writing side of one request. Handlers answer whole (send) or piece by piece
// (sendHead, then write), which is what range answers, slow bodies and short or corrupt
// bodies need; drop() ends the connection without (or in the middle of) an answer.
// The connection closes once the handler returns (unless the store keeps connections
// alive), so a short body is seen by the client as cut off.

#include "tools/standin-store/StandinResponse.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct mg_connection;

namespace OrvelleStandin {

class StandinConnection {
public:
    explicit StandinConnection(mg_connection *connection, bool keepAlive = false);
    StandinConnection(const StandinConnection &) = delete;
    StandinConnection &operator=(const StandinConnection &) = delete;

    // Sends status line, headers and the whole body.
    bool send(const StandinResponse &response);

    // Sends status line and headers. With a content length, a Content-Length header is
    // added unless the headers already carry one (so a handler can announce a wrong length).
    bool sendHead(int status, const std::vector<std::pair<std::string, std::string>> &headers,
                  std::optional<std::uint64_t> contentLength);

    // Writes body bytes after sendHead; false once the peer has gone.
    bool write(std::string_view bytes);

    // Ends the exchange here: nothing more is written and the socket closes.
    void drop() { dropped_ = true; }

    bool headSent() const { return headSent_; }
    bool dropped() const { return dropped_; }
    int status() const { return status_; }

    static const char *reasonPhrase(int status);

private:
    mg_connection *connection_;
    bool headSent_ = false;
    bool dropped_ = false;
    bool keepAlive_ = false;
    int status_ = 0;
};

} // namespace OrvelleStandin
