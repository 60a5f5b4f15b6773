#pragma once
// Serves the files below a root folder under a URL prefix. Requests naming a folder, a
// missing file or anything outside the root get 404; nothing is ever listed.

#include "tools/standin-store/StandinConnection.hpp"
#include "tools/standin-store/StandinRequest.hpp"

#include <filesystem>
#include <string>

namespace OrvelleStandin {

class StandinFileRoute {
public:
    StandinFileRoute(std::string prefix, std::filesystem::path root);

    void operator()(const StandinRequest &request, StandinConnection &connection) const;

    // The file a request path names, or an empty path when it names none inside the root.
    std::filesystem::path resolve(const std::string &requestPath) const;

    static std::string contentType(const std::filesystem::path &file);

private:
    std::string prefix_;
    std::filesystem::path root_;
};

} // namespace OrvelleStandin
