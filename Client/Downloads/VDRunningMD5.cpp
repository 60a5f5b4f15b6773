#include "Client/Downloads/VDRunningMD5.hpp"

#include "Client/Downloads/ChunkStore.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace Downloads {

VDRunningMD5::VDRunningMD5(ChunkSource chunkSource, std::shared_ptr<VDChunkBufferPool> buffers)
    : chunkSource_(std::move(chunkSource)), buffers_(std::move(buffers)),
      context_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
{
    if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_md5(), nullptr) != 1)
        broken_ = stalled_ = true;
}

void VDRunningMD5::chunkWritten(std::uint64_t number, std::string_view bytes)
{
    std::unique_lock lock(mutex_);
    if (stalled_ || number < fed_)
        return;
    writtenAhead_.insert(number);
    if (hashing_)
        return; // the writer that is feeding takes this chunk from its file
    feedInOrder(lock, number, bytes);
}

void VDRunningMD5::chunkWritten(std::uint64_t number, std::string bytes, VDPendingBytes::Ticket room)
{
    {
        std::unique_lock lock(mutex_);
        if (!stalled_ && number >= fed_) {
            writtenAhead_.insert(number);
            if (hashing_ || number != fed_) {
                // Whoever feeds it later takes this chunk from memory if it fits, else from its file.
                auto [slot, added] = held_.try_emplace(number);
                if (!added)
                    heldBytes_ -= slot->second.bytes.size();
                if (heldBytes_ + bytes.size() <= maximumHeldBytes) {
                    heldBytes_ += bytes.size();
                    slot->second = Held{std::move(bytes), std::move(room)};
                } else {
                    held_.erase(slot);
                }
            } else {
                feedInOrder(lock, number, bytes);
            }
        }
    }
    if (buffers_)
        buffers_->give(std::move(bytes));
}

void VDRunningMD5::feedInOrder(std::unique_lock<std::mutex> &lock, std::uint64_t number, std::string_view own)
{
    hashing_ = true;
    while (!stalled_ && !writtenAhead_.empty() && *writtenAhead_.begin() == fed_) {
        const std::uint64_t next = fed_;
        writtenAhead_.erase(writtenAhead_.begin());
        std::optional<Held> body;
        if (auto found = held_.find(next); found != held_.end()) {
            heldBytes_ -= found->second.bytes.size();
            body.emplace(std::move(found->second));
            held_.erase(found);
        }
        lock.unlock();
        const bool fed = next == number ? feedBytes(own) : body ? feedBytes(body->bytes) : feedFile(next);
        if (body && buffers_)
            buffers_->give(std::move(body->bytes));
        body.reset();
        lock.lock();
        if (fed) {
            ++fed_;
            lastFed_ = std::chrono::steady_clock::now();
        } else {
            stalled_ = true; // what was fed stays good; the join hashes the rest itself
        }
        for (auto it = waiting_.begin(); it != waiting_.end() && (stalled_ || it->first <= fed_); ++it)
            it->second->notify_one();
    }
    if (stalled_)
        dropHeld();
    hashing_ = false;
    idle_.notify_all();
}

void VDRunningMD5::dropHeld()
{
    held_.clear();
    heldBytes_ = 0;
}

bool VDRunningMD5::feedBytes(std::string_view bytes)
{
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
        broken_ = true;
    return !broken_;
}

bool VDRunningMD5::feedFile(std::uint64_t number)
{
    const ChunkPlace place = chunkSource_(number);
    const int fd = ChunkStore::openUnlinked(place.path, O_RDONLY);
    if (fd < 0)
        return false;
    // Hashed into a copy of the state, which replaces it only after the whole chunk was read:
    // a failed read leaves the state untouched, and only one buffer is ever held.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> trial(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = trial && EVP_MD_CTX_copy_ex(trial.get(), context_.get()) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    for (std::uint64_t done = 0; ok && done < place.length;) {
        const ssize_t n =
            ::pread(fd, buffer.data(), std::min<std::uint64_t>(buffer.size(), place.length - done),
                    static_cast<off_t>(place.offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        // A chunk file ends where it ends; a range of the join must be there whole.
        if (n == 0) {
            ok = place.length == ChunkPlace::toTheEnd;
            break;
        }
        ok = n > 0 && EVP_DigestUpdate(trial.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
        done += n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    ::close(fd);
    if (ok)
        context_.swap(trial);
    return ok;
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

std::uint64_t VDRunningMD5::copyState(EVP_MD_CTX *context) const
{
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !hashing_; });
    if (broken_ || fed_ == 0 || EVP_MD_CTX_copy_ex(context, context_.get()) != 1)
        return 0;
    return fed_;
}

} // namespace Downloads
