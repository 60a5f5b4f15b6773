#pragma once
// The digests of a download, taken while its chunks arrive and are written: each answer's
// chunk MD5 (checked against the manifest before the chunk is written) and the whole file's
// MD5, fed in file order with the chunks this run wrote, so that the join only has to hash
// what had not been fed by then. On few processors the two are taken in one pass where they
// can be (a chunk being checked beside the next chunk of the whole file, see MD5Stream), by
// whichever thread brings work while no other does; the others leave theirs and go on.
//
// The whole-file digest is of the bytes in the join, the file that gets the name: a chunk is
// fed from the body its writer left here (up to maximumHeldBytes, with their room in the
// download's budget), and that body is then compared with what the join holds at its place;
// a chunk whose body could not stay is read from the join instead. A change made to a chunk
// on disk before it is compared is caught and fails the join; one made after is not. Only
// chunks written by this download run are ever fed, and only from the one file.

#include "Client/Downloads/VDChunkBufferPool.hpp"
#include "Client/Downloads/VDPendingBytes.hpp"
#include "Client/Foundation/MD5Stream.hpp"
#include "Platform/Core/UsableProcessors.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace Downloads {

class VDRunningMD5 {
  public:
    // Where a written chunk's bytes are: a range of the join (the last chunk runs to its end).
    struct ChunkPlace {
        static constexpr std::uint64_t toTheEnd = UINT64_MAX;
        ChunkPlace(std::filesystem::path path, std::uint64_t offset = 0, std::uint64_t length = toTheEnd)
            : path(std::move(path)), offset(offset), length(length)
        {
        }
        std::filesystem::path path;
        std::uint64_t offset;
        std::uint64_t length;
    };
    using ChunkSource = std::function<ChunkPlace(std::uint64_t)>;
    // The file the whole-file digest was read from.
    struct FileIdentity {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator==(const FileIdentity &) const = default;
    };
    // What the whole-file digest covers so far.
    struct State {
        std::uint64_t chunks = 0;         // leading chunks fed
        bool changedOnDisk = false;       // a chunk in the join was not the bytes written there
        std::optional<FileIdentity> file; // where every fed chunk is, when any was fed
    };
    using DigestReady = std::function<void(const Encryption::Digest &)>;

    // Bodies go back to `buffers`, when there is one, once they have served. With `processors`
    // to spare (more than two) a check that finds another thread hashing is taken at once on
    // its own thread; with two or fewer, checks go beside the whole file, which costs about
    // half the processor time.
    explicit VDRunningMD5(ChunkSource chunkSource, std::shared_ptr<VDChunkBufferPool> buffers = nullptr,
                          std::size_t processors = Platform::usableProcessors());
    ~VDRunningMD5();
    VDRunningMD5(const VDRunningMD5 &) = delete;
    VDRunningMD5 &operator=(const VDRunningMD5 &) = delete;

    // Bodies left here for the feed, at most: beyond it a chunk is read back from the join, so
    // the network keeps most of the download's budget even when the hash falls behind.
    static constexpr std::uint64_t maximumHeldBytes = 16ull << 20;

    // The MD5 of chunk `number`'s body, whose manifest digest is `expected`, handed to `ready`
    // on whichever thread takes it (this one, or one already hashing). `body` stays alive until
    // `ready` has been called or destroyed: its owner can ride in `ready`.
    void checkChunk(std::uint64_t number, std::string_view body, const Encryption::Digest &expected,
                    DigestReady ready);
    // A chunk that passed its check was not written after all.
    void chunkNotWritten(std::uint64_t number);

    // Chunk `number` is now in place and holds exactly `bytes`, which stay here (and their
    // room in the budget with them) for the feed, if they fit.
    void chunkWritten(std::uint64_t number, std::string bytes, VDPendingBytes::Ticket room = {});

    // Feeds every chunk written that can be, then copies the whole-file digest into `stream`
    // when it covers any chunk, once every chunk fed has been compared with the join, and says
    // what it covers.
    State copyState(Encryption::MD5Stream &stream);

    // Waits while chunk `number` is `ahead` chunks or more past the feed and the feed keeps
    // moving (it went on within `patience` seconds), until `stop` says so. A request that
    // waits here brings its chunk when the hash is about to want it, so the body is still here
    // to be fed, while a feed held up by a missing chunk holds nothing up.
    void waitForFeed(std::uint64_t number, std::uint64_t ahead, double patience,
                     const std::function<bool()> &stop) const;

  private:
    struct Held {
        std::string bytes;
        VDPendingBytes::Ticket room;
    };
    struct Check {
        std::uint64_t number;
        std::string_view body;
        Encryption::Digest expected;
        DigestReady ready;
    };
    // Takes the waiting work until there is none or another thread hashes: a check and the next
    // chunk of the whole file at a time, and the comparisons of the chunks fed from bodies.
    void work(std::unique_lock<std::mutex> &lock);
    bool hashStep(std::unique_lock<std::mutex> &lock);
    bool compareStep(std::unique_lock<std::mutex> &lock);
    // The next chunk of the whole file read from the join; false when it cannot be.
    bool feedFromJoin(std::uint64_t number);
    // Whether the join holds `bytes` at chunk `number`'s place.
    enum class Compared { Same, Different, Unreadable };
    Compared compareWithJoin(std::uint64_t number, std::string_view bytes);
    // The join, opened once (under the lock); -1 when it cannot be, or `path` is another file.
    int joinFile(const std::filesystem::path &path);
    void release(std::optional<Held> &held);
    void dropHeld();

    ChunkSource chunkSource_;
    std::shared_ptr<VDChunkBufferPool> buffers_;
    mutable std::mutex mutex_;
    mutable std::condition_variable idle_;
    // Requests waiting for the feed, by the count of chunks fed that lets each go: a chunk
    // fed wakes only those it lets go.
    mutable std::multimap<std::uint64_t, std::condition_variable *> waiting_;
    std::chrono::steady_clock::time_point lastFed_ = std::chrono::steady_clock::now();
    std::deque<Check> checks_;
    const bool pairing_;   // checks go beside the whole file rather than on their own threads
    bool checked_ = false; // chunks are checked here
    // Chunks that passed their checks and are on their way to the disk.
    std::set<std::uint64_t> onTheirWay_;
    bool hashing_ = false; // a thread is hashing; only it touches whole_ and readBuffer_
    // Chunks fed from their bodies, to be compared with the join, and how many of them are not
    // compared yet (waiting here or being compared).
    std::deque<std::pair<std::uint64_t, Held>> toCompare_;
    std::uint64_t comparing_ = 0;
    Encryption::MD5Stream whole_;
    std::string readBuffer_;
    int fd_ = -1;
    std::filesystem::path fdPath_;
    std::optional<FileIdentity> file_;
    std::uint64_t fed_ = 0;
    std::set<std::uint64_t> writtenAhead_;
    std::map<std::uint64_t, Held> held_;
    std::uint64_t heldBytes_ = 0;
    bool draining_ = false; // the join wants every chunk fed that can be
    bool stalled_ = false;  // nothing more is fed
    bool broken_ = false;  // what was fed cannot be trusted
    bool changed_ = false; // a chunk in the join was not what was written there
};

} // namespace Downloads
