#pragma once
// Download files of the stand-in store under a path prefix ("/dl/" by default): HEAD, GET
// with or without a Range (206 or 200), Last-Modified, the "<file>.md5" chunk manifest, the
// gzip-encoded xml case, short names that redirect to a file as the store's do ("/dl/steam"
// to the installer's archive), and faults on demand (404, 500, dropped connections, short,
// corrupt, slow, held or wrongly announced bodies, ranges ignored).

#include "tools/standin-store/StandinHold.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace OrvelleStandin {

enum class DownloadFault {
    None,
    NotFound,        // 404
    ServerError,     // 500
    Drop,            // half the body, then the connection is dropped
    Short,           // a 206 that announces and sends half the range
    Corrupt,         // the right length, one byte changed
    Slow,            // the body in small pieces with pauses
    Held,            // half the body, then no more than a trickle until release()
    WrongLength,     // announces more bytes than it sends
    IgnoreRange,     // 200 with the whole file
    UnknownLength200 // 200 without a Content-Length
};

class StandinDownloads {
  public:
    struct Options {
        // Serve "<name>.md5" with chunks of this size.
        std::optional<std::uint64_t> manifestChunkSize = {};
        // Empty: no Last-Modified header.
        std::string lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
        // HEAD answers carry "Content-Encoding: gzip" (for the xml case).
        bool gzipEncoding = false;
        // HEAD answers announce this many bytes more than the file holds (fewer when negative).
        std::int64_t headLengthError = 0;
        // HEAD answers announce this Content-Length as written (a number past any integer type).
        std::string headLengthText = {};
        // 206 answers name this whole length in their Content-Range, as written.
        std::string rangeTotalText = {};
    };
    // Picks a fault for a request (called on server threads).
    using FaultHook = std::function<DownloadFault(const StandinRequest &)>;

    explicit StandinDownloads(StandinStore &store, std::string prefix = "/dl/");

    ~StandinDownloads();

    void addFile(const std::string &name, std::string content, Options options);
    // Serves a file from disk (large files); the manifest is computed once here.
    void addDiskFile(const std::string &name, const std::filesystem::path &path, Options options);
    // A name that answers with a redirect (302) to the file of another name.
    void addRedirect(const std::string &name, const std::string &toName);
    // Replaces the manifest bytes served for a file (refused or odd manifests).
    void setManifestBytes(const std::string &name, std::string bytes);
    void setFaultHook(FaultHook hook);
    void setSlowPause(double seconds) { slowPause_ = seconds; }
    // A held body (DownloadFault::Held) stops at its half while the hold lasts: from the
    // start, or from hold() on. Meanwhile a byte goes out now and then, so that the client sees
    // no stalled transfer and a client that went away frees its server thread. release() lets
    // every held body go on at once, and later ones through, until hold() again; the store's
    // stop lets them go too.
    void hold();
    void release();

    std::string url(const std::string &name) const;
    std::string path(const std::string &name) const { return prefix_ + name; }

    // The manifest bytes for content cut into chunks of chunkSize.
    static std::string manifestFor(const std::string &name, const std::string &content,
                                   std::uint64_t chunkSize);

  private:
    struct Entry {
        std::string content;            // in memory, or
        std::filesystem::path diskPath; // on disk
        std::uint64_t size = 0;
        Options options;
        std::optional<std::string> manifest;
    };

    void serve(const StandinRequest &request, StandinConnection &connection);
    // Writes the held half of a body while the hold lasts, then the rest.
    void serveHeld(std::string_view rest, StandinConnection &connection);
    std::string readRange(const Entry &entry, std::uint64_t first, std::uint64_t length) const;

    StandinStore &store_;
    std::string prefix_;
    mutable std::mutex mutex_;
    std::map<std::string, std::shared_ptr<Entry>> files_;
    std::map<std::string, std::string> redirects_;
    FaultHook faultHook_;
    std::atomic<double> slowPause_{0.05};
    StandinHold hold_{true};
};

} // namespace OrvelleStandin
