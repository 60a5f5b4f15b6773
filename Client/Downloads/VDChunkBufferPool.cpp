/*
 * Recycles string storage under one mutex: the newest spare with enough capacity is handed out,
 * and spareBytes_ counts capacity, not length, so both calls move it by the same amount.
 */
#include "Client/Downloads/VDChunkBufferPool.hpp"

namespace Downloads {

std::string VDChunkBufferPool::take(std::size_t capacity)
{
    std::lock_guard lock(mutex_);
    for (auto it = spare_.rbegin(); it != spare_.rend(); ++it) {
        if (it->capacity() < capacity)
            continue;
        std::string buffer = std::move(*it);
        // A reverse iterator's base() lies one element further on, so stepping first makes erase
        // hit the buffer just taken.
        spare_.erase(std::next(it).base());
        spareBytes_ -= buffer.capacity();
        return buffer;
    }
    return {};
}

void VDChunkBufferPool::give(std::string buffer)
{
    buffer.clear();
    std::lock_guard lock(mutex_);
    if (buffer.capacity() < 4096 || spareBytes_ + buffer.capacity() > maximumBytes_)
        return;
    spareBytes_ += buffer.capacity();
    spare_.push_back(std::move(buffer));
}

} // namespace Downloads
