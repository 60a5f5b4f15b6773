#pragma once
// The record beside a join in progress (S/N.dl/N.joined): for which file it is (size, chunk
// size, server date) and which of its chunks are in place in the join. Its first line is of
// fixed width; a second line, when there is one, holds a flag per chunk ('1' in place, '0'
// not), rewritten in place as each chunk lands. A record of one line (an older run's) says
// instead how many leading bytes of the join are in place. A chunk is marked only after its
// bytes were written, so a join stopped at any point goes on from what its record says.

#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace Downloads {

struct JoinRecord {
    // Leading bytes in place; a record with chunk flags does not use it.
    std::uint64_t bytesJoined = 0;
    std::uint64_t fileSize = 0;
    std::uint64_t chunkSize = 0;
    std::optional<Platform::Date> modificationDate;
    // The chunks in place, one flag per chunk; none in a record of leading bytes.
    std::optional<std::vector<bool>> chunksInPlace = std::nullopt;

    // nullopt when there is none or it does not read.
    static std::optional<JoinRecord> read(const std::filesystem::path &path);
    // For the same file: same size and chunk size, and the same server date when one counts.
    bool describes(std::uint64_t size, std::uint64_t chunk, const std::optional<Platform::Date> &date,
                   bool dateCounts) const;
};

// Writes a record and keeps its chunk flags up to date; owns its file descriptor.
class JoinRecordWriter {
  public:
    // Replaces the record at `path` with `record` whole (a reader sees the old one or the new
    // one); invalid when it cannot be written.
    JoinRecordWriter(const std::filesystem::path &path, const JoinRecord &record);
    ~JoinRecordWriter();
    JoinRecordWriter(const JoinRecordWriter &) = delete;
    JoinRecordWriter &operator=(const JoinRecordWriter &) = delete;

    bool valid() const { return fd_ >= 0; }
    // Flags chunk `number` as in place (page cache only: a killed process loses nothing, and
    // the join's own bytes are not synced either). Safe from several threads at once.
    bool markInPlace(std::uint64_t number);

  private:
    int fd_ = -1;
    std::uint64_t flagsAt_ = 0;
    std::uint64_t chunks_ = 0;
};

} // namespace Downloads
