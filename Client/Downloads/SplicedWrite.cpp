#include "Client/Downloads/SplicedWrite.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace Downloads {

namespace {

// One pipe per thread, kept between writes; closed (with whatever it held) after a failure.
class ThreadPipe {
  public:
    ~ThreadPipe() { close(); }
    bool open()
    {
        if (ends_[0] >= 0)
            return true;
        if (::pipe2(ends_, O_CLOEXEC) != 0) {
            ends_[0] = ends_[1] = -1;
            return false;
        }
        // A larger pipe takes a whole chunk per call; the default size works too.
        ::fcntl(ends_[1], F_SETPIPE_SZ, 1 << 20);
        return true;
    }
    void close()
    {
        for (int &end : ends_)
            if (end >= 0) {
                ::close(end);
                end = -1;
            }
    }
    int readEnd() const { return ends_[0]; }
    int writeEnd() const { return ends_[1]; }

  private:
    int ends_[2] = {-1, -1};
};

thread_local ThreadPipe threadPipe;

// Moves bytes into the file through the pipe (at *offset when there is one, which then
// advances); answers how many reached the file.
std::size_t splicedPart(int fd, std::string_view bytes, loff_t *offset)
{
    std::size_t done = 0;
    if (!threadPipe.open())
        return 0;
    while (done < bytes.size()) {
        iovec piece{const_cast<char *>(bytes.data() + done), bytes.size() - done};
        ssize_t queued = ::vmsplice(threadPipe.writeEnd(), &piece, 1, 0);
        if (queued < 0 && errno == EINTR)
            continue;
        if (queued <= 0)
            break;
        // The pipe refers to our pages: it must be empty again before they can change.
        ssize_t left = queued;
        while (left > 0) {
            ssize_t moved = ::splice(threadPipe.readEnd(), nullptr, fd, offset,
                                     static_cast<std::size_t>(left), SPLICE_F_MOVE);
            if (moved < 0 && errno == EINTR)
                continue;
            if (moved <= 0) {
                threadPipe.close();
                return done;
            }
            left -= moved;
            done += static_cast<std::size_t>(moved);
        }
    }
    if (done < bytes.size())
        threadPipe.close();
    return done;
}

// Writes what the pipe did not take, at *offset when there is one.
bool writeRest(int fd, std::string_view bytes, loff_t *offset)
{
    while (!bytes.empty()) {
        ssize_t n = offset ? ::pwrite(fd, bytes.data(), bytes.size(), *offset)
                           : ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
        if (offset)
            *offset += n;
    }
    return true;
}

} // namespace

bool writeAllBytes(int fd, std::string_view bytes)
{
    bytes.remove_prefix(splicedPart(fd, bytes, nullptr));
    return writeRest(fd, bytes, nullptr);
}

bool writeAllBytesAt(int fd, std::string_view bytes, std::uint64_t offset)
{
    loff_t at = static_cast<loff_t>(offset);
    bytes.remove_prefix(splicedPart(fd, bytes, &at));
    return writeRest(fd, bytes, &at);
}

} // namespace Downloads
