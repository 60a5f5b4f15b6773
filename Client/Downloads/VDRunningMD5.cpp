#include "Client/Downloads/VDRunningMD5.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace Downloads {

VDRunningMD5::VDRunningMD5(ChunkPath chunkPath)
    : chunkPath_(std::move(chunkPath)), context_(EVP_MD_CTX_new(), EVP_MD_CTX_free)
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
    hashing_ = true;
    while (!stalled_ && !writtenAhead_.empty() && *writtenAhead_.begin() == fed_) {
        const std::uint64_t next = fed_;
        writtenAhead_.erase(writtenAhead_.begin());
        lock.unlock();
        const bool fed = next == number ? feedBytes(bytes) : feedFile(next);
        lock.lock();
        if (fed)
            ++fed_;
        else
            stalled_ = true; // what was fed stays good; the join hashes the rest itself
    }
    hashing_ = false;
    idle_.notify_all();
}

bool VDRunningMD5::feedBytes(std::string_view bytes)
{
    if (EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()) != 1)
        broken_ = true;
    return !broken_;
}

bool VDRunningMD5::feedFile(std::uint64_t number)
{
    const int fd = ::open(chunkPath_(number).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Hashed into a copy of the state, which replaces it only after the whole file was read:
    // a failed read leaves the state untouched, and only one buffer is ever held.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> trial(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    bool ok = trial && EVP_MD_CTX_copy_ex(trial.get(), context_.get()) == 1;
    std::vector<unsigned char> buffer(1 << 20);
    while (ok) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0)
            break;
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0 && EVP_DigestUpdate(trial.get(), buffer.data(), static_cast<std::size_t>(n)) == 1;
    }
    ::close(fd);
    if (ok)
        context_.swap(trial);
    return ok;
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
