/*
 * Serves registered files over HTTP, with ranges and manifests, and spoils answers on demand. The
 * prefix route leads to serve(), which looks the name up, asks the fault hook, works out the range
 * and then streams from disk or sends from memory. Entries are shared pointers, so replacing a
 * file leaves transfers under way on the old one. mutex_ guards the maps, manifests and hook and
 * is let go before anything is sent. The store must outlive this object, whose destructor takes
 * the route back.
 */
#include "tools/standin-store/StandinDownloads.hpp"

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <openssl/evp.h>
#include <plist/plist.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace OrvelleStandin {

namespace {

using Digest = std::array<unsigned char, 16>;

Digest md5(const void *data, std::size_t length)
{
    Digest digest;
    unsigned int size = 0;
    EVP_Digest(data, length, digest.data(), &size, EVP_md5(), nullptr);
    return digest;
}

// Digests data that comes in parts, so the digest of a whole disk file can grow while its chunks
// are read. finish() closes the digest and is called once, after the last add().
struct Md5Stream {
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    Md5Stream() { EVP_DigestInit_ex(context, EVP_md5(), nullptr); }
    ~Md5Stream() { EVP_MD_CTX_free(context); }
    void add(const void *data, std::size_t length) { EVP_DigestUpdate(context, data, length); }
    Digest finish()
    {
        Digest digest;
        EVP_DigestFinal_ex(context, digest.data(), nullptr);
        return digest;
    }
};

// Returns an 8-byte header, the MD5 of the plist, then the plist itself: a binary array of name,
// size, whole digest, chunk count, chunk size and chunk digests. The array has no keys, so the
// order is part of the format.
std::string manifestBytes(const std::string &name, std::uint64_t size, const Digest &whole,
                          std::uint64_t chunkSize, const std::vector<Digest> &chunks)
{
    plist_t array = plist_new_array();
    plist_array_append_item(array, plist_new_string(name.c_str()));
    plist_array_append_item(array, plist_new_uint(size));
    plist_array_append_item(array, plist_new_data(reinterpret_cast<const char *>(whole.data()), 16));
    plist_array_append_item(array, plist_new_uint(chunks.size()));
    plist_array_append_item(array, plist_new_uint(chunkSize));
    plist_t digests = plist_new_array();
    for (const Digest &d : chunks)
        plist_array_append_item(digests, plist_new_data(reinterpret_cast<const char *>(d.data()), 16));
    plist_array_append_item(array, digests);
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(array, &bin, &length);
    std::string body(bin, length);
    // The buffer from plist_to_bin belongs to the caller. Freeing the array also frees the nodes
    // appended to it.
    free(bin);
    plist_free(array);
    Digest bodyDigest = md5(body.data(), body.size());
    // The length is given because the header holds zero bytes, at which a plain C string would
    // end.
    std::string out(".md5\0\0\0\1", 8);
    out.append(reinterpret_cast<const char *>(bodyDigest.data()), 16);
    return out + body;
}

} // namespace

StandinDownloads::StandinDownloads(StandinStore &store, std::string prefix)
    : store_(store), prefix_(std::move(prefix))
{
    store_.handle(
        "", prefix_, PathMatch::Prefix,
        [this](const StandinRequest &request, StandinConnection &connection) { serve(request, connection); });
}

StandinDownloads::~StandinDownloads()
{
    release(); // the route's calls under way end before it goes
    store_.unroute("", prefix_, PathMatch::Prefix);
}

// The last chunk may be shorter: 10 bytes with a chunk size of 4 give digests over 4, 4 and 2
// bytes. Empty content gives no chunk digests. chunkSize must be above zero, as the loop advances
// by it.
std::string StandinDownloads::manifestFor(const std::string &name, const std::string &content,
                                          std::uint64_t chunkSize)
{
    std::vector<Digest> chunks;
    for (std::uint64_t at = 0; at < content.size(); at += chunkSize)
        chunks.push_back(md5(content.data() + at, std::min<std::uint64_t>(chunkSize, content.size() - at)));
    return manifestBytes(name, content.size(), md5(content.data(), content.size()), chunkSize, chunks);
}

void StandinDownloads::addFile(const std::string &name, std::string content, Options options)
{
    auto entry = std::make_shared<Entry>();
    entry->size = content.size();
    // Comes before the content is moved away, and before the lock, so that hashing a large file
    // holds up no request.
    if (options.manifestChunkSize)
        entry->manifest = manifestFor(name, content, *options.manifestChunkSize);
    entry->content = std::move(content);
    entry->options = std::move(options);
    std::lock_guard lock(mutex_);
    files_[name] = entry;
}

// Feeds the same bytes to the chunk digest and the whole digest, one chunk in memory at a time.
// The size is taken once here and later sets ranges and lengths, so the file should not change
// while it is served.
void StandinDownloads::addDiskFile(const std::string &name, const std::filesystem::path &path,
                                   Options options)
{
    auto entry = std::make_shared<Entry>();
    entry->diskPath = path;
    entry->size = std::filesystem::file_size(path);
    if (options.manifestChunkSize) {
        const std::uint64_t chunkSize = *options.manifestChunkSize;
        std::vector<Digest> chunks;
        Md5Stream whole;
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        std::string buffer(chunkSize, '\0');
        for (std::uint64_t at = 0; at < entry->size; at += chunkSize) {
            std::size_t length = std::min<std::uint64_t>(chunkSize, entry->size - at);
            std::size_t got = 0;
            while (got < length) {
                ssize_t n = ::pread(fd, buffer.data() + got, length - got, static_cast<off_t>(at + got));
                if (n <= 0)
                    break;
                got += static_cast<std::size_t>(n);
            }
            chunks.push_back(md5(buffer.data(), got));
            whole.add(buffer.data(), got);
        }
        ::close(fd);
        entry->manifest = manifestBytes(name, entry->size, whole.finish(), chunkSize, chunks);
    }
    entry->options = std::move(options);
    std::lock_guard lock(mutex_);
    files_[name] = entry;
}

// Changes the entry in place, which works because serve() copies the manifest under the same lock.
// An unknown name is ignored; a file added without a manifest gets one.
void StandinDownloads::setManifestBytes(const std::string &name, std::string bytes)
{
    std::lock_guard lock(mutex_);
    if (auto it = files_.find(name); it != files_.end())
        it->second->manifest = std::move(bytes);
}

void StandinDownloads::setFaultHook(FaultHook hook)
{
    std::lock_guard lock(mutex_);
    faultHook_ = std::move(hook);
}

void StandinDownloads::hold()
{
    hold_.hold();
}

void StandinDownloads::release()
{
    hold_.release();
}

void StandinDownloads::serveHeld(std::string_view rest, StandinConnection &connection)
{
    // A few bytes a second: well above the one byte a second below which clients call a
    // transfer stalled, and never the last byte.
    constexpr auto trickle = std::chrono::milliseconds(250);
    // The wait doubles as the pause between bytes: it returns false after 250 ms if still held, so
    // about four bytes a second go out and the store's stop is noticed within one pause.
    while (!store_.stopping() && !hold_.awaitRelease(trickle)) {
        if (rest.size() > 1) {
            if (!connection.write(rest.substr(0, 1)))
                return;
            rest.remove_prefix(1);
        }
    }
    connection.write(rest);
}

void StandinDownloads::addRedirect(const std::string &name, const std::string &toName)
{
    std::lock_guard lock(mutex_);
    redirects_[name] = toName;
}

std::string StandinDownloads::url(const std::string &name) const
{
    return store_.url(prefix_ + name);
}

// For content in memory, first must not lie past the end, or substr throws; serve() checks that
// beforehand. A disk read that ends early gives a shorter string, and serve() takes the announced
// length from the string.
std::string StandinDownloads::readRange(const Entry &entry, std::uint64_t first, std::uint64_t length) const
{
    if (entry.diskPath.empty())
        return entry.content.substr(first, length);
    std::string out(length, '\0');
    int fd = ::open(entry.diskPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t got = 0;
    while (fd >= 0 && got < length) {
        ssize_t n = ::pread(fd, out.data() + got, length - got, static_cast<off_t>(first + got));
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (fd >= 0)
        ::close(fd);
    out.resize(got);
    return out;
}

void StandinDownloads::serve(const StandinRequest &request, StandinConnection &connection)
{
    std::string name = request.path.substr(prefix_.size());
    // "Game.dmg/" names the same file, as on many servers.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    std::shared_ptr<Entry> entry;
    bool manifest = false;
    FaultHook hook;
    std::optional<std::string> redirectTo;
    {
        // What the answer needs is copied out under the lock, so the hook runs without it and may
        // call addFile() or hold() on this object without a deadlock.
        std::lock_guard lock(mutex_);
        if (auto redirect = redirects_.find(name); redirect != redirects_.end())
            redirectTo = redirect->second;
        hook = faultHook_;
        // An exact name wins, so "a.md5" can itself be a file. Otherwise "Game.dmg.md5" looks up
        // "Game.dmg" and is found only if that has a manifest, which then becomes a temporary
        // in-memory entry that ranges and faults treat like a file.
        if (auto it = files_.find(name); it != files_.end()) {
            entry = it->second;
        } else if (name.size() > 4 && name.compare(name.size() - 4, 4, ".md5") == 0) {
            if (auto base = files_.find(name.substr(0, name.size() - 4));
                base != files_.end() && base->second->manifest) {
                entry = std::make_shared<Entry>();
                entry->content = *base->second->manifest;
                entry->size = entry->content.size();
                entry->options.lastModified = base->second->options.lastModified;
                manifest = true;
            }
        }
    }
    // Answered before the hook is asked, so faults do not touch redirects.
    if (redirectTo) {
        connection.sendHead(302, {{"Location", url(*redirectTo)}}, 0);
        return;
    }
    DownloadFault fault = hook ? hook(request) : DownloadFault::None;
    if (!entry || fault == DownloadFault::NotFound) {
        connection.send(StandinResponse::text("not found", 404));
        return;
    }
    if (fault == DownloadFault::ServerError) {
        connection.send(StandinResponse::text("server error", 500));
        return;
    }
    std::vector<std::pair<std::string, std::string>> headers{{"Accept-Ranges", "bytes"}};
    if (!entry->options.lastModified.empty())
        headers.emplace_back("Last-Modified", entry->options.lastModified);
    headers.emplace_back("Content-Type",
                         manifest ? "application/octet-stream" : "application/x-apple-diskimage");
    // Answered before the body faults, so of the faults only NotFound and ServerError change a
    // HEAD. The sum is signed to let the error lower it: size 1000 with headLengthError -10
    // announces 990. A headLengthText is already among the headers, so sendHead() adds no length
    // of its own.
    if (request.method == "HEAD") {
        if (entry->options.gzipEncoding && !manifest)
            headers.emplace_back("Content-Encoding", "gzip");
        if (!entry->options.headLengthText.empty() && !manifest)
            headers.emplace_back("Content-Length", entry->options.headLengthText);
        connection.sendHead(200, headers,
                            static_cast<std::uint64_t>(static_cast<std::int64_t>(entry->size) +
                                                       (manifest ? 0 : entry->options.headLengthError)));
        return;
    }

    std::uint64_t first = 0;
    std::uint64_t length = entry->size;
    int status = 200;
    auto range = request.header("Range");
    if (range && range->rfind("bytes=", 0) == 0 && fault != DownloadFault::IgnoreRange &&
        fault != DownloadFault::UnknownLength200) {
        // For 1000 bytes, "bytes=100-199" gives first 100, last 199 and length 100. "bytes=900-"
        // has nothing after the dash, so last becomes 999, and "bytes=900-5000" is cut to 999
        // below.
        std::string spec = range->substr(6);
        auto dash = spec.find('-');
        first = std::stoull(spec.substr(0, dash));
        std::uint64_t last = dash + 1 < spec.size() ? std::stoull(spec.substr(dash + 1)) : entry->size - 1;
        // Has to come before last is used: for an empty file size - 1 wraps round, but there first
        // is at or past the end whatever it is, so the answer is 416.
        if (first >= entry->size) {
            connection.send(StandinResponse::text("range not satisfiable", 416));
            return;
        }
        last = std::min(last, entry->size - 1);
        length = last - first + 1;
        status = 206;
        const std::string total = entry->options.rangeTotalText.empty() ? std::to_string(entry->size)
                                                                        : entry->options.rangeTotalText;
        headers.emplace_back("Content-Range",
                             "bytes " + std::to_string(first) + "-" + std::to_string(last) + "/" + total);
    }
    // A disk file with a fault goes through readRange() instead, which loads the whole range into
    // memory.
    if (fault == DownloadFault::None && !entry->diskPath.empty()) {
        // Large files stream from disk a piece at a time, through one buffer per serving
        // thread (a fresh one per piece costs more than the copy).
        connection.sendHead(status, headers, length);
        thread_local std::vector<char> buffer(1 << 20);
        int fd = ::open(entry->diskPath.c_str(), O_RDONLY | O_CLOEXEC);
        for (std::uint64_t at = 0; fd >= 0 && at < length;) {
            ssize_t n = ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), length - at),
                                static_cast<off_t>(first + at));
            if (n <= 0 || !connection.write(std::string_view(buffer.data(), static_cast<std::size_t>(n))))
                break;
            at += static_cast<std::uint64_t>(n);
        }
        if (fd >= 0)
            ::close(fd);
        return;
    }
    std::string body = readRange(*entry, first, length);
    switch (fault) {
    // The halved length is announced too, so the transfer looks complete; in a 206 the
    // Content-Range set above still names the full range.
    case DownloadFault::Short:
        body.resize(body.size() / 2);
        connection.sendHead(status, headers, body.size());
        connection.write(body);
        return;
    case DownloadFault::Corrupt:
        // XOR with a nonzero value is sure to change the byte. The length stays right, so it takes
        // a digest or a comparison to notice. The common code below does the sending.
        if (!body.empty())
            body[body.size() / 2] ^= 0x5a;
        break;
    case DownloadFault::Drop:
        connection.sendHead(status, headers, body.size());
        connection.write(std::string_view(body).substr(0, body.size() / 2));
        connection.drop();
        return;
    case DownloadFault::WrongLength:
        connection.sendHead(status, headers, body.size() + 1000);
        connection.write(body);
        return;
    // The range was skipped above for this fault, so body is the whole file; nullopt leaves
    // Content-Length out.
    case DownloadFault::UnknownLength200:
        connection.sendHead(200, headers, std::nullopt);
        connection.write(body);
        return;
    case DownloadFault::Held:
        connection.sendHead(status, headers, body.size());
        // Both halves use the same cut, so no byte is lost or sent twice: 7 bytes split into 3 and
        // 4.
        if (connection.write(std::string_view(body).substr(0, body.size() / 2)))
            serveHeld(std::string_view(body).substr(body.size() / 2), connection);
        return;
    case DownloadFault::Slow: {
        connection.sendHead(status, headers, body.size());
        // 1000 bytes go out as eight pieces of 125. Below 8 bytes the division gives 0, and the
        // minimum of 1 keeps the loop moving. The pause is read again after each piece, so
        // setSlowPause() also acts on a running transfer.
        const std::size_t piece = std::max<std::size_t>(body.size() / 8, 1);
        for (std::size_t at = 0; at < body.size(); at += piece) {
            if (!connection.write(std::string_view(body).substr(at, piece)))
                return;
            std::this_thread::sleep_for(std::chrono::duration<double>(slowPause_.load()));
        }
        return;
    }
    // IgnoreRange needs nothing more here, as the range was already left out above.
    default:
        break;
    }
    connection.sendHead(status, headers, body.size());
    // In pieces, so a large range never needs a second copy in the socket layer.
    constexpr std::size_t piece = 1 << 20;
    for (std::size_t at = 0; at < body.size(); at += piece)
        if (!connection.write(std::string_view(body).substr(at, piece)))
            return;
}

} // namespace OrvelleStandin
