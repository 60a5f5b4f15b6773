/*
 * Rebuilds a download's progress from the disk and clears out stale sibling folders. verify()
 * first scans the chunk folder, then lets keepJoinedChunks() add what the join in progress already
 * holds, both filling the same stage list and byte total, and only then removes other versions.
 * With a manifest a chunk is judged by its MD5; without one, modification dates and the join
 * record stand in. Cancellation is polled in the loops, and main() posts nothing once cancelled.
 */
#include "Client/Downloads/VDChunkVerifier.hpp"

#include "Client/Downloads/ChunkFolderLock.hpp"
#include "Client/Downloads/JoinRecord.hpp"
#include "Client/Downloads/OtherVersions.hpp"
#include "Client/Downloads/VDChunk.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/Core/MainQueue.hpp"
#include "Platform/System/TreeRemoval.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace Downloads {

namespace {

// Turns the manifest's 16 raw bytes into the text form that md5OfFile() results are compared with.
// The number must be within the manifest's chunks; it is not checked here.
std::string expectedHash(const VDMD5Data &manifest, std::uint64_t number)
{
    Encryption::Digest expected;
    std::memcpy(expected.data(), manifest.chunks()[number].data(), 16);
    return Encryption::digestAsString(expected);
}

// A date missing on either side counts as different, so two unknown dates never match. The
// tolerance is a millisecond: 100.0005 matches 100, 100.002 does not.
bool sameDate(const std::optional<Platform::Date> &a, const std::optional<Platform::Date> &b)
{
    return a && b && std::fabs(a->secondsSince1970 - b->secondsSince1970) <= 1e-3;
}

} // namespace

VDChunkVerifier::VDChunkVerifier(std::filesystem::path savePath, std::string fileName,
                                 std::optional<Platform::Date> modDate, std::uint64_t chunksExpected,
                                 std::uint64_t chunkSize, std::uint64_t fileSize,
                                 std::shared_ptr<const VDMD5Data> md5Data,
                                 std::vector<std::string> heldFolders,
                                 std::weak_ptr<VDChunkStoreDelegate> delegate)
    : savePath_(std::move(savePath)), fileName_(std::move(fileName)), modificationDate_(modDate),
      chunksExpected_(chunksExpected), chunkSize_(chunkSize), fileSize_(fileSize),
      md5Data_(std::move(md5Data)), heldFolders_(std::move(heldFolders)), delegate_(std::move(delegate))
{
}

std::uint64_t VDChunkVerifier::sizeOfChunk(std::uint64_t number) const
{
    if (md5Data_)
        return md5Data_->sizeOfChunk(number);
    // The last chunk takes the remainder: 2500 bytes in chunks of 1000 make three, the last 2500 -
    // 2000 = 500. The subtraction is unsigned, so the chunk count must fit both sizes.
    return number + 1 == chunksExpected_ ? fileSize_ - number * chunkSize_ : chunkSize_;
}

bool VDChunkVerifier::chunkFileHolds(const std::filesystem::path &path, std::uint64_t number) const
{
    if (md5Data_) {
        // A chunk that cannot be hashed is not known to be good: fetch it again.
        auto hash = ChunkStore::md5OfFile(path);
        return hash && *hash == expectedHash(*md5Data_, number);
    }
    // VDChunkWriter stamps the server's date on a chunk file after writing it. When the download
    // has no date, no chunk file passes here.
    return sameDate(ChunkStore::modificationDate(path), modificationDate_);
}

// Adds the join's good chunks to stages and kept, which already hold the results of the folder
// scan, then rewrites the join record to match.
void VDChunkVerifier::keepJoinedChunks(std::vector<std::int32_t> &stages, std::uint64_t &kept) const
{
    std::error_code error;
    if (!std::filesystem::is_directory(ChunkStore::chunkFolder(savePath_, fileName_), error))
        return;
    const auto joining = ChunkStore::joiningFile(savePath_, fileName_);
    const auto recordPath = ChunkStore::joinRecordFile(savePath_, fileName_);
    // symlink_status does not follow links, so a link at the join's path gives length 0 and
    // nothing in it counts.
    const std::uint64_t length =
        std::filesystem::is_regular_file(std::filesystem::symlink_status(joining, error))
            ? std::filesystem::file_size(joining, error)
            : 0;
    // The record says which chunks are in place and for which file. An older record says how
    // many leading bytes are; an older run's join without one counts when it carries the
    // server's date. Leading bytes count chunk by chunk up to the first that is not right.
    std::optional<std::vector<bool>> flagged;
    std::uint64_t leading = 0;
    if (length > 0 && !error) {
        // A record that describes another file, or whose flags do not number chunksExpected_,
        // leaves both flagged and leading unset, so no chunk of the join is kept.
        if (auto record = JoinRecord::read(recordPath)) {
            if (record->describes(fileSize_, chunkSize_, modificationDate_, !md5Data_)) {
                if (record->chunksInPlace && record->chunksInPlace->size() == chunksExpected_)
                    flagged = std::move(record->chunksInPlace);
                else if (!record->chunksInPlace)
                    leading = std::min(length, record->bytesJoined);
            }
        } else if (md5Data_ || sameDate(ChunkStore::modificationDate(joining), modificationDate_)) {
            leading = length;
        }
    }
    std::vector<bool> inPlace(chunksExpected_, false);
    for (std::uint64_t n = 0; n < chunksExpected_ && !isCancelled(); ++n) {
        const std::uint64_t start = n * chunkSize_, size = sizeOfChunk(n);
        // A chunk must lie wholly inside the bytes that count: with chunks of 1000 and leading at
        // 2500, chunks 0 and 1 qualify, while chunk 2 would end at 3000.
        const bool candidate = flagged ? (*flagged)[n] && start + size <= length : start + size <= leading;
        bool right = candidate;
        if (candidate && md5Data_) {
            auto hash = ChunkStore::md5OfFile(joining, start, size);
            right = hash && *hash == expectedHash(*md5Data_, n);
        }
        // A leading count vouches only for an unbroken run, so the first bad chunk ends it.
        // Flagged chunks stand alone, and a gap says nothing about those after it.
        if (!right && !flagged)
            break;
        if (!right)
            continue;
        inPlace[n] = true;
        // A chunk whose own file already passed is still flagged in place, but its bytes are not
        // added to kept twice.
        if (stages[n] != VDChunkStageWritten) {
            stages[n] = VDChunkStageWritten;
            kept += size;
        }
    }
    // A cancelled loop leaves later chunks unflagged without having looked at them; writing that
    // record would disown good data.
    if (isCancelled())
        return;
    // From now on the record is this file's and flags only what was found right; this run's
    // writers flag the rest as they put it in place.
    JoinRecordWriter(recordPath, JoinRecord{0, fileSize_, chunkSize_, modificationDate_, std::move(inPlace)});
}

std::pair<std::vector<std::int32_t>, std::uint64_t> VDChunkVerifier::verify()
{
    std::vector<std::int32_t> stages(chunksExpected_, VDChunkStageWaiting);
    std::uint64_t kept = 0;
    std::error_code error;
    const auto folder = ChunkStore::chunkFolder(savePath_, fileName_);
    if (std::filesystem::is_directory(folder, error)) {
        for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
             !error && it != std::filesystem::recursive_directory_iterator() && !isCancelled();
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Searching backwards from position 0 makes this a prefix test.
            if (name.rfind(fileName_, 0) != 0)
                continue;
            const std::string extension = it->path().extension().string();
            if (extension.size() < 2)
                continue;
            std::uint64_t number = 0;
            // The whole extension must be a number: ".12" gives 12, while the writer's unfinished
            // ".partial" files fail to parse and are skipped.
            auto [end, parseError] =
                std::from_chars(extension.data() + 1, extension.data() + extension.size(), number);
            if (parseError != std::errc() || end != extension.data() + extension.size() ||
                number >= chunksExpected_)
                continue;
            std::error_code sizeError;
            // The size is compared before chunkFileHolds(), which may have to read and hash the
            // whole file.
            if (!it->is_regular_file(sizeError) || it->file_size(sizeError) != sizeOfChunk(number) ||
                sizeError)
                continue;
            if (!chunkFileHolds(it->path(), number))
                continue;
            // The scan is recursive, so two files may carry the same number; only the first good
            // one adds to kept.
            if (stages[number] != VDChunkStageWritten) {
                stages[number] = VDChunkStageWritten;
                kept += sizeOfChunk(number);
            }
        }
    }
    keepJoinedChunks(stages, kept);
    removeOtherVersions();
    return {std::move(stages), kept};
}

void VDChunkVerifier::removeOtherVersions()
{
    const auto own = ChunkStore::chunkFolder(savePath_, fileName_);
    const double cutoff = now_() - OtherVersions::expirySeconds;
    std::vector<std::filesystem::path> others;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(savePath_, error);
         !error && it != std::filesystem::directory_iterator() && !isCancelled(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // is_directory follows links, so links to folders are ruled out separately.
        if (!it->is_directory(kindError) || it->is_symlink(kindError) || it->path() == own)
            continue;
        // Another download that is still running or paused ("Foo 1.2.dmg" beside
        // "Foo 1.2 DLC.dmg") keeps its folder.
        if (std::any_of(heldFolders_.begin(), heldFolders_.end(), [&](const std::string &held) {
                return std::filesystem::path(held).lexically_normal() == it->path().lexically_normal();
            }))
            continue;
        if (OtherVersions::isOtherVersionFolder(name, fileName_) &&
            !OtherVersions::holdsRecentWork(it->path(), cutoff))
            others.push_back(it->path());
    }
    // Folders are gathered first and removed here, so that the listing of savePath_ is not changed
    // while it is being walked.
    for (const auto &folder : others) {
        if (isCancelled())
            break;
        // Its download may be running in another process: a held lock keeps the folder, and
        // the lock is held here while the folder goes so that none starts in it meanwhile.
        const std::string name = folder.filename().string();
        ChunkFolderLock::Outcome outcome;
        // The lock is taken by file name, which is the folder's name without its last three
        // characters.
        auto lock = ChunkFolderLock::take(savePath_, name.substr(0, name.size() - 3), outcome);
        if (lock)
            Platform::TreeRemoval::remove(folder);
    }
}

void VDChunkVerifier::main()
{
    auto [stages, kept] = verify();
    if (isCancelled())
        return;
    // The delegate is held weakly and locked only on the main queue: if it has gone by then, the
    // result is dropped.
    Platform::MainQueue::async([delegate = delegate_, stages = std::move(stages), kept] {
        if (auto target = delegate.lock())
            target->chunkVerifierComplete(stages, kept);
    });
}

} // namespace Downloads
