#pragma once
// The record beside a join in progress (S/N.dl/N.joined): how many leading bytes of the join
// are in place, for which file (size, chunk size, server date). It is written after each
// chunk's copy and reaches the disk before any joined chunk is deleted, so a join stopped
// at any point goes on from there, with or without a manifest. One text line of fixed
// width, so the count is rewritten in place.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>

namespace Downloads {

struct JoinRecord {
    std::uint64_t bytesJoined = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t chunkSize = 0;
    std::optional<Platform::Date> modificationDate;

    // nullopt when there is none or it does not read.
    static std::optional<JoinRecord> read(const std::filesystem::path &path);
    // For the same file: same size and chunk size, and the same server date when one counts.
    bool describes(std::uint64_t size, std::uint64_t chunk, const std::optional<Platform::Date> &date,
                   bool dateCounts) const;
};

// Keeps the record of one join up to date; owns its file descriptor.
class JoinRecordWriter {
  public:
    // Writes the whole record with `bytesJoined`; invalid when the file cannot be written.
    JoinRecordWriter(const std::filesystem::path &path, const JoinRecord &record);
    ~JoinRecordWriter();
    JoinRecordWriter(const JoinRecordWriter &) = delete;
    JoinRecordWriter &operator=(const JoinRecordWriter &) = delete;

    bool valid() const { return fd_ >= 0; }
    // Rewrites the count (page cache only).
    bool setBytesJoined(std::uint64_t bytes);
    // Puts the record on the disk.
    bool sync();

  private:
    int fd_ = -1;
};

} // namespace Downloads
