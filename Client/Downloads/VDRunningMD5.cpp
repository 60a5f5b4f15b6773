#include "Client/Downloads/VDRunningMD5.hpp"

#include "Client/Downloads/ChunkStore.hpp"
#include "Platform/Core/UsableProcessors.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Downloads {

namespace {

// Bytes read from the join at a time.
constexpr std::size_t readPiece = 256 << 10;
// Chunks of the whole file left waiting for checks to go beside, and how long a check waits
// for one.
constexpr std::size_t pairingLag = 4;
constexpr std::chrono::milliseconds pairingPatience{2};

} // namespace

VDRunningMD5::VDRunningMD5(ChunkSource chunkSource, std::shared_ptr<VDChunkBufferPool> buffers,
                           std::size_t processors)
    : chunkSource_(std::move(chunkSource)), buffers_(std::move(buffers)), pairing_(processors <= 2)
{
}

VDRunningMD5::~VDRunningMD5()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void VDRunningMD5::checkChunk(std::uint64_t number, std::string_view body, const Encryption::Digest &expected,
                              DigestReady ready)
{
    std::unique_lock lock(mutex_);
    checked_ = true;
    if (hashing_ && !pairing_) {
        // Processors to spare: the check is taken here, at once, beside the thread hashing.
        lock.unlock();
        Encryption::MD5Stream chunk;
        chunk.update(Encryption::bytesOf(body));
        const Encryption::Digest digest = chunk.finish();
        if (digest == expected) {
            lock.lock();
            onTheirWay_.insert(number);
            lock.unlock();
        }
        ready(digest);
        return;
    }
    checks_.push_back({number, body, expected, std::move(ready)});
    work(lock);
}

void VDRunningMD5::chunkNotWritten(std::uint64_t number)
{
    std::lock_guard lock(mutex_);
    onTheirWay_.erase(number);
}

void VDRunningMD5::chunkWritten(std::uint64_t number, std::string bytes, VDPendingBytes::Ticket room)
{
    {
        std::unique_lock lock(mutex_);
        onTheirWay_.erase(number);
        if (!stalled_ && number >= fed_) {
            writtenAhead_.insert(number);
            // Fed from this body if it fits here, else read from the join when its turn comes.
            auto [slot, added] = held_.try_emplace(number);
            if (!added)
                heldBytes_ -= slot->second.bytes.size();
            if (heldBytes_ + bytes.size() <= maximumHeldBytes) {
                heldBytes_ += bytes.size();
                slot->second = Held{std::move(bytes), std::move(room)};
            } else {
                held_.erase(slot);
            }
            idle_.notify_all();
            work(lock);
        }
    }
    if (buffers_)
        buffers_->give(std::move(bytes));
}

void VDRunningMD5::work(std::unique_lock<std::mutex> &lock)
{
    for (;;) {
        if (!hashing_ && hashStep(lock))
            continue;
        // A thread that finds another hashing compares a chunk for it and goes on its way; one
        // with no hashing left to do compares whatever waits.
        const bool helping = hashing_;
        if (!compareStep(lock) || helping)
            return;
    }
}

bool VDRunningMD5::hashStep(std::unique_lock<std::mutex> &lock)
{
    std::optional<Check> check;
    if (!checks_.empty()) {
        check.emplace(std::move(checks_.front()));
        checks_.pop_front();
    }
    auto nextWritten = [this] { return !stalled_ && !writtenAhead_.empty() && *writtenAhead_.begin() == fed_; };
    const bool waitsForChecks = pairing_ && checked_ && !draining_;
    if (!check && !(nextWritten() && (!waitsForChecks || writtenAhead_.size() >= pairingLag)))
        return false;
    hashing_ = true;
    // Where checks go beside the whole file, a check waits a moment for the next chunk of the
    // whole file when that chunk passed its own check and is on its way to the disk, and a
    // chunk of the whole file goes alone only once a few wait, so that the next checks find
    // one, or when the join wants them all.
    if (check && waitsForChecks && !nextWritten() && !stalled_ && onTheirWay_.contains(fed_))
        idle_.wait_for(lock, pairingPatience, nextWritten);
    const bool feeding = nextWritten();
    const std::uint64_t next = fed_;
    std::optional<Held> body;
    if (feeding) {
        writtenAhead_.erase(writtenAhead_.begin());
        if (auto found = held_.find(next); found != held_.end()) {
            heldBytes_ -= found->second.bytes.size();
            body.emplace(std::move(found->second));
            held_.erase(found);
        }
    }
    lock.unlock();

    // The check and the chunk of the whole file side by side, else whichever there is.
    Encryption::MD5Stream chunk;
    bool fed = true;
    if (check && body)
        Encryption::MD5Stream::updateTogether(whole_, Encryption::bytesOf(body->bytes), chunk,
                                              Encryption::bytesOf(check->body));
    else if (check)
        chunk.update(Encryption::bytesOf(check->body));
    if (!check && body)
        whole_.update(Encryption::bytesOf(body->bytes));
    else if (feeding && !body)
        fed = feedFromJoin(next);

    lock.lock();
    if (feeding && fed) {
        ++fed_;
        lastFed_ = std::chrono::steady_clock::now();
        // The body fed stands for the join's bytes only once the join is found to hold it.
        if (body) {
            ++comparing_;
            toCompare_.emplace_back(next, std::move(*body));
            body.reset();
        }
    } else if (feeding) {
        stalled_ = true; // what was fed stays good; the join hashes the rest itself
        dropHeld();
    }
    if (feeding)
        for (auto it = waiting_.begin(); it != waiting_.end() && (stalled_ || it->first <= fed_); ++it)
            it->second->notify_one();
    const std::optional<Encryption::Digest> digest =
        check ? std::optional<Encryption::Digest>(chunk.finish()) : std::nullopt;
    if (check && *digest == check->expected)
        onTheirWay_.insert(check->number);
    hashing_ = false;
    idle_.notify_all();
    lock.unlock();
    if (check)
        check->ready(*digest);
    check.reset();
    release(body);
    lock.lock();
    return true;
}

bool VDRunningMD5::compareStep(std::unique_lock<std::mutex> &lock)
{
    if (toCompare_.empty())
        return false;
    auto [number, body] = std::move(toCompare_.front());
    toCompare_.pop_front();
    lock.unlock();
    const Compared compared = compareWithJoin(number, body.bytes);
    std::optional<Held> done(std::move(body));
    release(done);
    lock.lock();
    --comparing_;
    if (compared != Compared::Same) {
        changed_ = changed_ || compared == Compared::Different;
        broken_ = stalled_ = true;
        dropHeld();
        for (const auto &[count, wake] : waiting_)
            wake->notify_one();
    }
    idle_.notify_all();
    return true;
}

int VDRunningMD5::joinFile(const std::filesystem::path &path)
{
    if (fd_ >= 0 || file_)
        return path == fdPath_ ? fd_ : -1;
    fdPath_ = path;
    fd_ = ChunkStore::openUnlinked(path, O_RDONLY);
    struct stat info {};
    if (fd_ >= 0 && ::fstat(fd_, &info) == 0)
        file_ = FileIdentity{info.st_dev, info.st_ino};
    else if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    return fd_;
}

bool VDRunningMD5::feedFromJoin(std::uint64_t number)
{
    const ChunkPlace place = chunkSource_(number);
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        fd = joinFile(place.path);
    }
    if (fd < 0)
        return false;
    // Hashed into a copy, which replaces the digest only once the whole chunk was read.
    Encryption::MD5Stream trial = whole_;
    readBuffer_.resize(readPiece);
    for (std::uint64_t done = 0; done < place.length;) {
        const ssize_t n = ::pread(fd, readBuffer_.data(), std::min<std::uint64_t>(readPiece, place.length - done),
                                  static_cast<off_t>(place.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // The last chunk runs to the join's end; any other must be there whole.
        if (n == 0 && place.length == ChunkPlace::toTheEnd)
            break;
        if (n <= 0)
            return false;
        trial.update(Encryption::bytesOf(std::string_view(readBuffer_.data(), static_cast<std::size_t>(n))));
        done += static_cast<std::uint64_t>(n);
    }
    whole_ = trial;
    return true;
}

VDRunningMD5::Compared VDRunningMD5::compareWithJoin(std::uint64_t number, std::string_view bytes)
{
    const ChunkPlace place = chunkSource_(number);
    int fd = -1;
    {
        std::lock_guard lock(mutex_);
        fd = joinFile(place.path);
    }
    if (fd < 0)
        return Compared::Unreadable;
    // Several threads compare at once, each with a buffer of its own. One byte past the body
    // is asked for: the last chunk runs to the join's end, which must be the body's.
    thread_local std::vector<char> buffer(readPiece);
    const std::uint64_t limit = std::min<std::uint64_t>(place.length, bytes.size() + 1);
    std::uint64_t done = 0;
    while (done < limit) {
        const ssize_t n = ::pread(fd, buffer.data(), std::min<std::uint64_t>(readPiece, limit - done),
                                  static_cast<off_t>(place.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Compared::Unreadable;
        if (n == 0)
            break;
        const auto got = static_cast<std::size_t>(n);
        if (done + got > bytes.size() || std::memcmp(buffer.data(), bytes.data() + done, got) != 0)
            return Compared::Different;
        done += got;
    }
    return done == bytes.size() ? Compared::Same : Compared::Different;
}

void VDRunningMD5::release(std::optional<Held> &held)
{
    if (held && buffers_)
        buffers_->give(std::move(held->bytes));
    held.reset();
}

void VDRunningMD5::dropHeld()
{
    held_.clear();
    heldBytes_ = 0;
}

void VDRunningMD5::waitForFeed(std::uint64_t number, std::uint64_t ahead, double patience,
                               const std::function<bool()> &stop) const
{
    const auto still = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(patience));
    std::unique_lock lock(mutex_);
    if (stalled_ || number < fed_ + ahead)
        return;
    std::condition_variable wake;
    const auto entry = waiting_.emplace(number + 1 - ahead, &wake);
    while (!stalled_ && number >= fed_ + ahead && !(stop && stop())) {
        const auto waited = std::chrono::steady_clock::now() - lastFed_;
        if (waited >= still)
            break;
        // A cancel does not signal; look again now and then.
        wake.wait_for(lock, std::min<std::chrono::steady_clock::duration>(still - waited,
                                                                          std::chrono::milliseconds(20)));
    }
    waiting_.erase(entry);
}

VDRunningMD5::State VDRunningMD5::copyState(Encryption::MD5Stream &stream)
{
    std::unique_lock lock(mutex_);
    draining_ = true;
    for (;;) {
        work(lock);
        if (!hashing_ && comparing_ == 0)
            break;
        if (toCompare_.empty())
            idle_.wait(lock);
    }
    State state;
    state.changedOnDisk = changed_;
    if (broken_ || fed_ == 0)
        return state;
    stream = whole_;
    state.chunks = fed_;
    state.file = file_;
    return state;
}

} // namespace Downloads
