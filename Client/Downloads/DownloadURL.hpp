#pragma once
// The parts of a download address the engine judges: host, path, the decoded last path
// component and its extension, and the manifest address beside a file.

#include <optional>
#include <string>

namespace Downloads {

class DownloadURL {
  public:
    explicit DownloadURL(std::string text);

    const std::string &text() const { return text_; }
    // Lower-case host without port; empty when the text has no scheme://host.
    const std::string &host() const { return host_; }
    // The path, still encoded, "/" when empty.
    const std::string &path() const { return path_; }
    // The last path component, percent-decoded; empty when there is none.
    std::string lastPathComponent() const;
    // The extension of the last path component (after its last '.'), as written.
    std::string pathExtension() const;
    // The same address with ".<extension>" added to its last path component (in place of
    // trailing "/"s, before a query or a fragment).
    std::string appendingPathExtension(const std::string &extension) const;

    // Percent-decoding; nullopt for a malformed escape.
    static std::optional<std::string> percentDecode(const std::string &text);

  private:
    std::string text_;
    std::string host_;
    std::string path_;
    std::size_t pathEnd_ = 0; // where the path ends in text_
};

} // namespace Downloads
