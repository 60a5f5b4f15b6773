/*
 * Splits an address once, in the constructor, into a lower-case host and a still encoded path, and
 * remembers where that path ends in the text. The component and extension queries work from the
 * stored path and decode on each call. The manifest address is made by editing a copy of the full
 * text at the remembered end, so query and fragment survive.
 */
#include "Client/Downloads/DownloadURL.hpp"

#include <algorithm>
#include <cctype>

namespace Downloads {

DownloadURL::DownloadURL(std::string text) : text_(std::move(text))
{
    std::size_t scheme = text_.find("://");
    // Without "://" this stays at the end of the text: the host is empty and the path becomes "/".
    std::size_t pathStart = text_.size();
    if (scheme != std::string::npos) {
        std::size_t authorityStart = scheme + 3;
        std::size_t authorityEnd = text_.find_first_of("/?#", authorityStart);
        if (authorityEnd == std::string::npos)
            authorityEnd = text_.size();
        std::string authority = text_.substr(authorityStart, authorityEnd - authorityStart);
        if (auto at = authority.rfind('@'); at != std::string::npos)
            authority = authority.substr(at + 1);
        // A bracketed IPv6 host has colons of its own, so it is cut after ']': "[::1]:8080" gives
        // "[::1]".
        if (!authority.empty() && authority[0] == '[') {
            host_ = authority.substr(0, authority.find(']') + 1);
        } else {
            host_ = authority.substr(0, authority.find(':'));
        }
        std::transform(host_.begin(), host_.end(), host_.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        pathStart = authorityEnd;
    }
    pathEnd_ = text_.find_first_of("?#", pathStart);
    if (pathEnd_ == std::string::npos)
        pathEnd_ = text_.size();
    path_ = text_.substr(pathStart, pathEnd_ - pathStart);
    if (path_.empty())
        path_ = "/";
}

std::string DownloadURL::lastPathComponent() const
{
    std::string trimmed = path_;
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    std::string last = trimmed.substr(trimmed.rfind('/') + 1);
    return percentDecode(last).value_or(std::string());
}

std::string DownloadURL::pathExtension() const
{
    std::string last = lastPathComponent();
    auto dot = last.rfind('.');
    // A leading dot starts a hidden name, not an extension: ".profile" has none.
    return dot == std::string::npos || dot == 0 ? std::string() : last.substr(dot + 1);
}

std::string DownloadURL::appendingPathExtension(const std::string &extension) const
{
    std::string out = text_;
    std::size_t trailing = 0;
    while (trailing + 1 < path_.size() && path_[path_.size() - 1 - trailing] == '/')
        ++trailing;
    // "name.zip/" names the file "name.zip": its manifest is "name.zip.md5", no folder.
    out.replace(pathEnd_ - trailing, trailing, "." + extension);
    return out;
}

std::optional<std::string> DownloadURL::percentDecode(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits are checked first because std::stoi would accept a sign or a space and throw
        // on other text.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    return out;
}

} // namespace Downloads
