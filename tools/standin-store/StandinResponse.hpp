#pragma once
// A whole response a route answers with. Headers go out exactly as listed (an empty value
// is sent as a present, empty header); Content-Length is added when not listed.

#include <string>
#include <utility>
#include <vector>

namespace OrvelleStandin {

struct StandinResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    static StandinResponse html(std::string body, int status = 200);
    static StandinResponse text(std::string body, int status = 200);
    static StandinResponse withContentType(std::string contentType, std::string body, int status = 200);
};

} // namespace OrvelleStandin
