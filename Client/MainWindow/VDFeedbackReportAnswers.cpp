/*
 * Builds a feedback report's address and its games parameter, and judges whether an address may
 * receive them. targetURL does not check what it builds, so a sender has to pass the result to
 * isAcceptableTarget before posting. Collecting the archives reports no errors: whatever cannot be
 * read is left out.
 */
#include "Client/MainWindow/VDFeedbackReportAnswers.hpp"

#include "Client/Foundation/Encryption.hpp"
#include "Platform/Net/URLComponents.hpp"
#include "Platform/System/Ed25519.hpp"

#include <algorithm>
#include <system_error>
#include <vector>

namespace VDFeedbackReportAnswers {

namespace {

// "localhost", "::1" or a dotted IPv4 address in 127.0.0.0/8 (not a name that starts "127.").
bool isLoopbackHost(const std::string &host)
{
    if (host == "localhost" || host == "::1")
        return true;
    int parts = 0;
    std::size_t start = 0;
    // The last part ends at the host's size. Going on while start equals that size gives
    // "127.0.0." an empty fourth part, which is refused.
    while (start <= host.size()) {
        const std::size_t end = std::min(host.find('.', start), host.size());
        const std::string part = host.substr(start, end - start);
        // The order matters: at most three characters, all digits, are left when stoi runs, so it
        // can neither throw nor overflow.
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(part) > 255)
            return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4 && host.rfind("127.", 0) == 0;
}

} // namespace

std::string targetURL(const std::string &endpoint, bool translation, const std::string &version)
{
    if (translation)
        return endpoint + "OrvelleCore6Translation";
    // The text may stand anywhere but needs both dots: "10.7.5" counts, "7.0" does not.
    return endpoint + (version.find(".7.") != std::string::npos ? "OrvelleCore7" : "OrvelleCore6");
}

std::string gamesPlist(const std::filesystem::path &productsFolder, const ArchiveReader &readArchive)
{
    std::error_code error;
    std::vector<std::filesystem::path> entries;
    // The error code versions do not throw. A missing folder or a failed step ends the loop with
    // the entries found so far.
    for (std::filesystem::directory_iterator it(productsFolder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->path().filename().string().rfind('.', 0) != 0)
            entries.push_back(it->path());
    }
    // Directory order is unspecified; sorting makes the text repeatable.
    std::sort(entries.begin(), entries.end());
    std::string plist;
    for (const auto &entry : entries) {
        const auto payload = readArchive ? readArchive(entry) : std::nullopt;
        if (!payload)
            continue;
        const auto packed = Encryption::gzipDeflate(*payload);
        // Falls back to the uncompressed payload when compression gives nothing, so the archive is
        // still reported.
        const Platform::Data &bytes = packed && !packed->empty() ? *packed : *payload;
        plist += "\n\n" + Platform::Ed25519::base64Encode(
                              std::string_view(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
    }
    return plist;
}

bool isAcceptableTarget(const std::string &url)
{
    const auto parts = Platform::URLComponents::parse(url);
    // An address with user information is refused even over https.
    if (!parts || parts->host.empty() || !parts->userInfo.empty())
        return false;
    return parts->scheme == "https" || (parts->scheme == "http" && isLoopbackHost(parts->host));
}

} // namespace VDFeedbackReportAnswers
