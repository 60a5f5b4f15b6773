#pragma once
// The join in progress of one download run, written in place: each checked chunk goes
// straight to its own offset in S/N.dl/N.joining and is then flagged in the join's record,
// so that no chunk is copied again at the end and the join only checks and names the file.
// Shared by the run's chunk writers; the first of them opens the files.

#include "Client/Downloads/JoinRecord.hpp"
#include "Platform/Core/Value.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace Downloads {

class InPlaceJoin {
  public:
    struct Layout {
        std::filesystem::path savePath;
        std::string fileName;
        std::uint64_t fileSize = 0;
        std::uint64_t chunkSize = 0;
        std::uint64_t chunksExpected = 0;
        std::optional<Platform::Date> modificationDate;
    };

    explicit InPlaceJoin(Layout layout);
    ~InPlaceJoin();
    InPlaceJoin(const InPlaceJoin &) = delete;
    InPlaceJoin &operator=(const InPlaceJoin &) = delete;

    // Writes chunk `number` at its place, then flags it in the record; false when either
    // failed (a chunk not flagged is fetched again by the next run).
    bool writeChunk(std::uint64_t number, std::string_view bytes);
    std::uint64_t offsetOf(std::uint64_t number) const { return number * layout_.chunkSize; }
    std::filesystem::path joiningPath() const;

  private:
    bool open();

    const Layout layout_;
    std::mutex mutex_;
    std::mutex writeMutex_;
    bool opened_ = false;
    int fd_ = -1;
    std::unique_ptr<JoinRecordWriter> record_;
};

} // namespace Downloads
