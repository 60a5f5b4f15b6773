/*
 * Finds a request header by scanning in received order; a header present but empty differs from
 * none.
 */
#include "tools/standin-store/StandinRequest.hpp"

#include <strings.h>

namespace OrvelleStandin {

std::optional<std::string> StandinRequest::header(const std::string &name) const
{
    for (const auto &[key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return std::nullopt;
}

} // namespace OrvelleStandin
