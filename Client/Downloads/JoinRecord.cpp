/*
 * Reads and writes the small text record that lets a stopped join go on. JoinRecord::read() parses
 * the file strictly and gives nothing on any mismatch, and describes() then tells whether the
 * record fits the file wanted now. JoinRecordWriter replaces the record whole, keeps the
 * descriptor open, and from then on only overwrites single flag bytes. Its caller must write a
 * chunk's bytes before marking the chunk.
 */
#include "Client/Downloads/JoinRecord.hpp"

#include "Client/Downloads/ChunkStore.hpp"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Downloads {

namespace {

// 20 digits hold the largest 64-bit value, so the padded count always has the same width.
constexpr std::size_t countWidth = 20;
// A record longer than this is no record of ours (a million chunks and more).
constexpr std::size_t longestRecord = 1 << 20;

std::string countText(std::uint64_t bytes)
{
    char text[countWidth + 1];
    std::snprintf(text, sizeof text, "%020llu", static_cast<unsigned long long>(bytes));
    return std::string(text, countWidth);
}

// Repeats after short writes and interrupts. pwrite() leaves the descriptor's position alone, so
// threads sharing it do not disturb each other.
bool writeAt(int fd, std::string_view text, off_t offset)
{
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::pwrite(fd, text.data() + done, text.size() - done, offset + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// One decimal field followed by `end`; advances `at`.
template <typename Number> bool field(const char *&at, const char *last, Number &value, char end)
{
    auto [next, error] = std::from_chars(at, last, value);
    // The test against `last` comes before the dereference, so a number running to the end of the
    // range is refused unread.
    if (error != std::errc() || next == at || next == last || *next != end)
        return false;
    at = next + 1;
    return true;
}

} // namespace

std::optional<JoinRecord> JoinRecord::read(const std::filesystem::path &path)
{
    const int fd = ChunkStore::openUnlinked(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    // One byte more than the limit, so that an overlong file shows itself by filling it.
    std::string text(longestRecord + 1, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > longestRecord)
        return std::nullopt;
    text.resize(got);
    const std::size_t lineEnd = text.find('\n');
    if (lineEnd == std::string::npos)
        return std::nullopt;
    // `last` lies past the newline, because the final field must still find its '\n' inside the
    // range.
    const char *at = text.data(), *last = text.data() + lineEnd + 1;
    JoinRecord record;
    // The space at index 20 enforces the fixed width of the first count; field() alone would take
    // a shorter one.
    if (text.size() <= countWidth || text[countWidth] != ' ' || !field(at, last, record.bytesJoined, ' ') ||
        !field(at, last, record.fileSize, ' ') || !field(at, last, record.chunkSize, ' '))
        return std::nullopt;
    if (std::string_view(at, last - at) != "none\n") {
        double seconds = 0;
        // from_chars also reads "inf" and "nan", which could not be compared as dates.
        if (!field(at, last, seconds, '\n') || at != last || !std::isfinite(seconds))
            return std::nullopt;
        record.modificationDate = Platform::Date{seconds};
    }
    if (lineEnd + 1 == text.size())
        return record;
    // Leaves out the final newline. The text has at least one byte after the first line here, so
    // the length cannot go below zero; a second line cut off before its newline is refused next.
    const std::string_view flags(text.data() + lineEnd + 1, text.size() - lineEnd - 2);
    if (text.back() != '\n' || flags.find_first_not_of("01") != std::string_view::npos)
        return std::nullopt;
    record.chunksInPlace.emplace(flags.size());
    for (std::size_t n = 0; n < flags.size(); ++n)
        (*record.chunksInPlace)[n] = flags[n] == '1';
    return record;
}

bool JoinRecord::describes(std::uint64_t size, std::uint64_t chunk, const std::optional<Platform::Date> &date,
                           bool dateCounts) const
{
    if (fileSize != size || chunkSize != chunk)
        return false;
    if (!dateCounts)
        return true;
    // When the date counts, one missing on either side is a mismatch. The tolerance absorbs the
    // rounding to six decimals in the record.
    return date && modificationDate &&
           std::fabs(date->secondsSince1970 - modificationDate->secondsSince1970) <= 1e-3;
}

JoinRecordWriter::JoinRecordWriter(const std::filesystem::path &path, const JoinRecord &record)
{
    char date[64] = "none";
    if (record.modificationDate)
        std::snprintf(date, sizeof date, "%.6f", record.modificationDate->secondsSince1970);
    std::string text = countText(record.bytesJoined) + " " + std::to_string(record.fileSize) + " " +
                       std::to_string(record.chunkSize) + " " + date + "\n";
    if (record.chunksInPlace) {
        // Offset of chunk 0's flag. With size 2500, chunk size 1000 and no date the first line
        // takes 36 bytes, so chunk 2 is flagged at byte 38.
        flagsAt_ = text.size();
        chunks_ = record.chunksInPlace->size();
        for (bool inPlace : *record.chunksInPlace)
            text += inPlace ? '1' : '0';
        text += '\n';
    }
    // Written beside and renamed over the old record: a stop in between leaves the old one.
    std::filesystem::path partial = path;
    partial += ".partial";
    fd_ = ChunkStore::openUnlinked(partial, O_RDWR | O_CREAT | O_TRUNC, 0644);
    if (fd_ < 0)
        return;
    // The descriptor follows the file through the rename, so later marks land in the record at its
    // final path.
    if (!writeAt(fd_, text, 0) || ::rename(partial.c_str(), path.c_str()) != 0) {
        ::close(fd_);
        ::unlink(partial.c_str());
        fd_ = -1;
    }
}

JoinRecordWriter::~JoinRecordWriter()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool JoinRecordWriter::markInPlace(std::uint64_t number)
{
    // Each mark is one byte at its own offset, so marks for different chunks cannot overlap. A
    // record without flags has a chunk count of 0 and refuses them all.
    return fd_ >= 0 && number < chunks_ && writeAt(fd_, "1", static_cast<off_t>(flagsAt_ + number));
}

} // namespace Downloads
