#pragma once
// One chunk of a download: its number (-1 for the manifest), its stage, and the body of its
// latest answer until a writer has stored it.

#include "Client/Downloads/VDPendingBytes.hpp"
#include "Platform/Core/Value.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace Downloads {

enum VDChunkStage : std::int32_t {
    VDChunkStageFailed = -1,
    VDChunkStageWaiting = 0,
    VDChunkStageQueued = 1,
    VDChunkStageChecked = 2,
    VDChunkStageWritten = 3,
};

class VDChunk {
  public:
    explicit VDChunk(std::int32_t number) : number(number) {}

    bool isMD5Chunk() const { return number == -1; }
    bool isFileChunk() const { return number >= 0; }

    const std::int32_t number;
    // Main thread only.
    std::int32_t stage = VDChunkStageWaiting;
    std::uint32_t progress = 0;
    std::uint8_t failures = 0;

    // The body, handed between threads, with the room it takes in the download's budget.
    void setDownloadedData(std::string data, VDPendingBytes::Ticket ticket = {})
    {
        std::lock_guard lock(mutex_);
        data_ = std::move(data);
        ticket_ = std::move(ticket);
    }
    // The body; its room is given back unless the caller took the ticket first.
    std::string takeDownloadedData()
    {
        std::lock_guard lock(mutex_);
        ticket_.release();
        return std::move(data_);
    }
    VDPendingBytes::Ticket takeTicket()
    {
        std::lock_guard lock(mutex_);
        return std::move(ticket_);
    }
    std::size_t downloadedLength() const
    {
        std::lock_guard lock(mutex_);
        return data_.size();
    }

  private:
    mutable std::mutex mutex_;
    std::string data_;
    VDPendingBytes::Ticket ticket_;
};

} // namespace Downloads
