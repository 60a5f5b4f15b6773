/*
 * Turns the bytes of a chunk manifest into a checked VDMD5Data, and builds such bytes. fromData
 * goes from the outside in: header, body digest, property list, item types, then whether the sizes
 * agree. Each step relies on the ones before it, and the first failure ends the read with its own
 * code. The size methods do their arithmetic unchecked because a manifest that got through has at
 * least one chunk and a file size that fits. makeData writes the same layout but does not apply
 * these checks.
 */
#include "Client/Downloads/VDMD5Data.hpp"

#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Platform/Storage/PropertyList.hpp"

#include <cstring>

namespace Downloads {

namespace {

// 4 bytes of signature, 4 of version and 16 of body digest: 4 + 4 + 16 = 24.
constexpr std::size_t headerSize = 24;

Platform::Error refuse(VDMD5Data::Refusal code, std::string message)
{
    // Logged first, since the message is moved into the error on the next line.
    VDLogText(VDLogLevelError, message);
    return Platform::Error{VDMD5Data::errorDomain, code, std::move(message), {}};
}

bool readDigest(const Platform::Value &value, VDMD5Data::Digest &digest)
{
    const Platform::Data *data = value.data();
    // The exact length is required, so the copy below neither reads past the data nor leaves part
    // of the digest unset.
    if (!data || data->size() != digest.size())
        return false;
    std::memcpy(digest.data(), data->data(), digest.size());
    return true;
}

bool readCount(const Platform::Value &value, std::uint64_t &out)
{
    // A negative number is refused before the cast, which would turn -1 into 2^64 - 1.
    if (!value.isInteger() || value.integerValue() < 0)
        return false;
    out = static_cast<std::uint64_t>(value.integerValue());
    return true;
}

} // namespace

Platform::Result<VDMD5Data> VDMD5Data::fromData(std::span<const std::uint8_t> bytes)
{
    // Requires at least one byte of body, and keeps the fixed offsets compared below inside the
    // input.
    if (bytes.size() <= headerSize)
        return refuse(FailedSize, ".md5: Failed size check");
    if (std::memcmp(bytes.data(), ".md5", 4) != 0)
        return refuse(FailedSignature, ".md5: Failed signature check");
    static constexpr std::uint8_t version1[4] = {0, 0, 0, 1};
    if (std::memcmp(bytes.data() + 4, version1, 4) != 0)
        return refuse(FailedVersion, ".md5: Failed version check");
    auto body = bytes.subspan(headerSize);
    Encryption::Digest bodyDigest;
    Encryption::calculateDigest(body, bodyDigest);
    // The stored digest sits at offset 8 and covers the body only, so the signature and version
    // need their own checks above.
    if (std::memcmp(bodyDigest.data(), bytes.data() + 8, 16) != 0)
        return refuse(FailedIntegrity, ".md5: Failed internal integrity check");

    // The top array, its six items and the digests.
    constexpr std::uint64_t otherValues = 7;
    // The limit comes to 262144 + 7 = 262151 values, which bounds the parse before any digest is
    // copied.
    auto parsed = Platform::PropertyList::parse(Platform::Data(body.begin(), body.end()),
                                                maximumChunkCount + otherValues);
    // Must come before the general parse failure below, which would otherwise report an overlong
    // list as FailedDeserialize.
    if (!parsed && parsed.error().domain == Platform::PropertyList::errorDomain &&
        parsed.error().code == Platform::PropertyList::TooManyValues)
        return refuse(FailedTooManyChunks,
                      fmt::format(".md5: The manifest lists more than {} chunks", maximumChunkCount));
    if (!parsed)
        return refuse(FailedDeserialize, ".md5: Failed to deserialize the data. Error = " +
                                             parsed.error().localizedDescription());
    const Platform::Array *items = parsed->array();
    if (!items || items->size() < 6)
        return refuse(FailedItems, ".md5: The body is not an array of six items");

    VDMD5Data manifest;
    std::uint64_t chunkNumber = 0;
    const Platform::Array *digests = (*items)[5].array();
    // fileName is only tested here and copied afterwards; digests is tested for null before its
    // size is used.
    if (!(*items)[0].isString() || !readCount((*items)[1], manifest.fileSize_) ||
        !readDigest((*items)[2], manifest.fileMD5_) || !readCount((*items)[3], chunkNumber) ||
        !readCount((*items)[4], manifest.chunkSize_) || !digests)
        return refuse(FailedItems, ".md5: An item has the wrong type or size");
    manifest.fileName_ = *(*items)[0].string();
    // The stated count must match the real one, because chunkNumber() later reports the size of
    // chunks_ and not this number.
    if (chunkNumber != digests->size())
        return refuse(FailedChunkCount, fmt::format(".md5: Chunk Number doesn't match internal array count "
                                                    "({} vs {})",
                                                    chunkNumber, digests->size()));
    manifest.chunks_.resize(digests->size());
    for (std::size_t i = 0; i < digests->size(); ++i)
        if (!readDigest((*digests)[i], manifest.chunks_[i]))
            return refuse(FailedItems, fmt::format(".md5: Digest of chunk {} is not 16 bytes", i));

    // The plan must be one that chunks of minimumChunkSize to maximumChunkSize cover exactly.
    const std::uint64_t size = manifest.chunkSize_;
    if (chunkNumber == 0)
        return refuse(FailedChunkLayout, ".md5: No chunks");
    // A lone chunk may be smaller than minimumChunkSize, as a small file needs; only zero and the
    // maximum bound it.
    if (size == 0 || size > maximumChunkSize || (chunkNumber > 1 && size < minimumChunkSize))
        return refuse(FailedChunkLayout, fmt::format(".md5: Unusable chunk size {}", size));
    // The last chunk must hold from 1 to size bytes. With 3 chunks of 65536, the file size must
    // lie from 131073 to 196608. The count is at least 1 here, so the subtraction cannot wrap, and
    // 2^18 chunks of 2^26 bytes make at most 2^44, so the products cannot overflow.
    if (manifest.fileSize_ <= (chunkNumber - 1) * size || manifest.fileSize_ > chunkNumber * size ||
        chunkNumber > manifest.fileSize_)
        return refuse(FailedChunkLayout, fmt::format(".md5: File size {} does not fit {} chunks of {}",
                                                     manifest.fileSize_, chunkNumber, size));
    // A single chunk is the whole file, so both digests are of the same bytes.
    if (chunkNumber == 1 && manifest.chunks_[0] != manifest.fileMD5_)
        return refuse(FailedChunkLayout, ".md5: The whole-file digest differs from its only chunk's");
    return manifest;
}

Platform::Data VDMD5Data::makeData(const std::string &fileName, std::uint64_t fileSize, const Digest &fileMD5,
                                   std::uint64_t chunkSize, const std::vector<Digest> &chunks)
{
    Platform::Array digests;
    for (const Digest &d : chunks)
        digests.emplace_back(Platform::Data(d.begin(), d.end()));
    // The order is the one fromData reads by index, and the count is taken from the list itself so
    // that the two agree.
    Platform::Array items{Platform::Value(fileName),
                          Platform::Value(fileSize),
                          Platform::Value(Platform::Data(fileMD5.begin(), fileMD5.end())),
                          Platform::Value(static_cast<std::uint64_t>(chunks.size())),
                          Platform::Value(chunkSize),
                          Platform::Value(std::move(digests))};
    auto body = Platform::PropertyList::serialize(Platform::Value(std::move(items)),
                                                  Platform::PropertyList::Format::Binary);
    // The digest follows these 8 bytes and the body follows the digest, which puts the body at
    // headerSize.
    Platform::Data out{'.', 'm', 'd', '5', 0, 0, 0, 1};
    Encryption::Digest digest;
    Encryption::calculateDigest(*body, digest);
    out.insert(out.end(), digest.begin(), digest.end());
    out.insert(out.end(), body->begin(), body->end());
    return out;
}

std::uint64_t VDMD5Data::finalChunkSize() const
{
    // What the full chunks before it leave over: 150000 bytes in 3 chunks of 65536 give 150000 -
    // 131072 = 18928. With one chunk it is the file size.
    return fileSize_ - (chunkNumber() - 1) * chunkSize_;
}

std::uint64_t VDMD5Data::sizeOfChunk(std::uint64_t index) const
{
    // index counts from 0 and must be below chunkNumber(); it is not checked here.
    return index + 1 == chunkNumber() ? finalChunkSize() : chunkSize_;
}

std::string VDMD5Data::fileMD5String() const
{
    Encryption::Digest digest;
    std::memcpy(digest.data(), fileMD5_.data(), 16);
    return Encryption::digestAsString(digest);
}

} // namespace Downloads
