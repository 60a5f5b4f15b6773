#include "Client/Downloads/VDChunkVerifier.hpp"

#include "Client/Downloads/VDChunk.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <charconv>
#include <cmath>
#include <cstring>

namespace Downloads {

namespace {

std::string firstPart(const std::string &name)
{
    return name.substr(0, name.find('.'));
}

std::string lastPart(const std::string &name)
{
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

} // namespace

VDChunkVerifier::VDChunkVerifier(std::filesystem::path savePath, std::string fileName,
                                 std::optional<Platform::Date> modDate, std::uint64_t chunksExpected,
                                 std::uint64_t chunkSize, std::shared_ptr<const VDMD5Data> md5Data,
                                 std::weak_ptr<VDChunkStoreDelegate> delegate)
    : savePath_(std::move(savePath)), fileName_(std::move(fileName)), modificationDate_(modDate),
      chunksExpected_(chunksExpected), chunkSize_(chunkSize), md5Data_(std::move(md5Data)),
      delegate_(std::move(delegate))
{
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
            if (name.rfind(fileName_, 0) != 0)
                continue;
            const std::string extension = it->path().extension().string();
            if (extension.size() < 2)
                continue;
            std::uint64_t number = 0;
            auto [end, parseError] =
                std::from_chars(extension.data() + 1, extension.data() + extension.size(), number);
            if (parseError != std::errc() || end != extension.data() + extension.size() ||
                number >= chunksExpected_)
                continue;
            std::error_code sizeError;
            if (!it->is_regular_file(sizeError) || it->file_size(sizeError) != chunkSize_ || sizeError)
                continue;
            if (md5Data_) {
                // A chunk that cannot be hashed is not known to be good: fetch it again.
                auto hash = ChunkStore::md5OfFile(it->path());
                Encryption::Digest expected;
                std::memcpy(expected.data(), md5Data_->chunks()[number].data(), 16);
                if (!hash || *hash != Encryption::digestAsString(expected))
                    continue;
            } else {
                auto date = ChunkStore::modificationDate(it->path());
                if (!modificationDate_ || !date ||
                    std::fabs(date->secondsSince1970 - modificationDate_->secondsSince1970) > 1e-3)
                    continue;
            }
            if (stages[number] != VDChunkStageWritten) {
                stages[number] = VDChunkStageWritten;
                kept += chunkSize_;
            }
        }
    }
    removeOtherVersions();
    return {std::move(stages), kept};
}

void VDChunkVerifier::removeOtherVersions()
{
    const std::string first = firstPart(fileName_);
    const std::string ending = "." + lastPart(fileName_) + ".dl";
    const auto own = ChunkStore::chunkFolder(savePath_, fileName_);
    std::vector<std::filesystem::path> others;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(savePath_, error);
         !error && it != std::filesystem::directory_iterator() && !isCancelled(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        if (!it->is_directory(kindError) || it->path() == own)
            continue;
        if (name.size() >= ending.size() &&
            name.compare(name.size() - ending.size(), ending.size(), ending) == 0 && firstPart(name) == first)
            others.push_back(it->path());
    }
    for (const auto &folder : others) {
        if (isCancelled())
            break;
        std::filesystem::remove_all(folder, error);
    }
}

void VDChunkVerifier::main()
{
    auto [stages, kept] = verify();
    if (isCancelled())
        return;
    Platform::MainQueue::async([delegate = delegate_, stages = std::move(stages), kept] {
        if (auto target = delegate.lock())
            target->chunkVerifierComplete(stages, kept);
    });
}

} // namespace Downloads
