#pragma once
// Error domains and codes of the download engine. A download succeeded only when its
// result carries the domain VDDownloadOperation with code 0.

#include "Platform/Core/Error.hpp"

#include <cstdint>
#include <string>

namespace Downloads {

inline constexpr const char *VDDownloadFileDomain = "VDDownloadFile";
inline constexpr const char *VDDownloadChunkDomain = "VDDownloadChunk";
inline constexpr const char *VDChunkJoinerDomain = "VDChunkJoiner";
inline constexpr const char *VDDownloadOperationDomain = "VDDownloadOperation";

enum VDDownloadError : std::int64_t {
    VDDownloadErrorInvalidURL = 100,
    VDDownloadErrorFileMissing = 101,
    VDDownloadErrorSizeUnknown = 102,
    VDDownloadErrorRangeUnsupported = 103,
    VDDownloadErrorConnectFailed = 104,
    VDDownloadErrorChecksum = 106,
    VDDownloadErrorWrite = 107,
    VDDownloadErrorSizeMismatch = 108,
    // Another download of the same file name into the same folder holds its chunk folder.
    VDDownloadErrorBusy = 109,
    // The chunk folder, or a file in it, is a link, which the download does not follow.
    VDDownloadErrorLinked = 117,
    // The size announced needs more chunks than a plan may hold.
    VDDownloadErrorTooLarge = 118,
};

enum VDChunkJoinerError : std::int32_t {
    VDChunkJoinerErrorNone = 0,
    VDChunkJoinerErrorSetup = 110,
    VDChunkJoinerErrorOpen = 111,
    VDChunkJoinerErrorRead = 112,
    VDChunkJoinerErrorWrite = 113,
    VDChunkJoinerErrorShortWrite = 114,
};

enum VDDownloadOperationError : std::int64_t {
    VDDownloadOperationSuccess = 0,
    VDDownloadOperationErrorNotSignedIn = 115,
    VDDownloadOperationErrorHandshakeTimeout = 116,
};

inline Platform::Error downloadError(const char *domain, std::int64_t code, std::string message = {})
{
    return Platform::Error{domain, code, std::move(message), {}};
}

inline bool isDownloadSuccess(const Platform::Error &error)
{
    return error.domain == VDDownloadOperationDomain && error.code == 0;
}

} // namespace Downloads
