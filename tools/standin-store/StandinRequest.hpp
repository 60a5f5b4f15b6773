#pragma once
// One request as the stand-in store received it; also the entry type of its request log.

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace OrvelleStandin {

struct StandinRequest {
    std::string method;
    std::string path;                                         // decoded, without the query
    std::string query;                                        // raw text after '?', empty when there is none
    std::vector<std::pair<std::string, std::string>> headers; // in the order received
    std::string body;
    std::chrono::system_clock::time_point time;

    // The first header of that name (names compare without case), or none.
    std::optional<std::string> header(const std::string &name) const;
};

} // namespace OrvelleStandin
