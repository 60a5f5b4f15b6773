/*
 * Maps a request path to a regular file below the root and sends it whole from memory, or answers
 * 404. operator() leaves the decision to resolve(), whose empty path stands for a refusal. The
 * root is made canonical once, at construction, so that a canonical file path can be compared with
 * it part by part.
 */
#include "tools/standin-store/StandinFileRoute.hpp"

#include <fstream>
#include <map>
#include <sstream>

namespace OrvelleStandin {

StandinFileRoute::StandinFileRoute(std::string prefix, std::filesystem::path root)
    : prefix_(std::move(prefix)), root_(std::filesystem::weakly_canonical(root))
{
}

std::filesystem::path StandinFileRoute::resolve(const std::string &requestPath) const
{
    if (requestPath.compare(0, prefix_.size(), prefix_) != 0)
        return {};
    // relative_path() drops leading slashes; joining an absolute path to root_ would replace the
    // root altogether.
    const std::filesystem::path relative =
        std::filesystem::path(requestPath.substr(prefix_.size())).relative_path();
    for (const auto &part : relative) {
        if (part == "..")
            return {};
    }
    std::error_code ec;
    const std::filesystem::path file = std::filesystem::weakly_canonical(root_ / relative, ec);
    if (ec || !std::filesystem::is_regular_file(file, ec))
        return {};
    // Symbolic links may not lead out of the root either.
    const auto [rootEnd, unused] = std::mismatch(root_.begin(), root_.end(), file.begin(), file.end());
    (void)unused;
    // The comparison goes by whole path parts: with root "/srv/www", a link to "/srv/www2/a"
    // differs at "www2", where a plain text prefix would match.
    if (rootEnd != root_.end())
        return {};
    return file;
}

std::string StandinFileRoute::contentType(const std::filesystem::path &file)
{
    static const std::map<std::string, std::string> types = {
        {".html", "text/html; charset=utf-8"},
        {".css", "text/css"},
        {".js", "text/javascript"},
        {".json", "application/json"},
        {".xml", "application/xml"},
        {".plist", "application/xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".txt", "text/plain; charset=utf-8"},
    };
    // The match is exact, so ".PNG" gets the fallback type.
    const auto found = types.find(file.extension().string());
    return found == types.end() ? "application/octet-stream" : found->second;
}

void StandinFileRoute::operator()(const StandinRequest &request, StandinConnection &connection) const
{
    const std::filesystem::path file = resolve(request.path);
    std::ifstream in(file, std::ios::binary);
    if (file.empty() || !in) {
        connection.send(StandinResponse::text("Not Found\n", 404));
        return;
    }
    std::ostringstream body;
    body << in.rdbuf();
    connection.send(StandinResponse::withContentType(contentType(file), body.str()));
}

} // namespace OrvelleStandin
