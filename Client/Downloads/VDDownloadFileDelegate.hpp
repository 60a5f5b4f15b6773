#pragma once
// What a download file tells its owner; every call arrives on the main thread.

#include "Client/Downloads/ChunkStore.hpp"
#include "Platform/Core/Error.hpp"

namespace Downloads {

class VDDownloadFile;

class VDDownloadFileDelegate {
  public:
    virtual ~VDDownloadFileDelegate() = default;
    // The verification pass is done and the missing chunks are requested.
    virtual void downloadBegin(VDDownloadFile &file) = 0;
    virtual void downloadProgress(VDDownloadFile &file) = 0;
    // The join finished (successfully or not) and no re-run follows.
    virtual void downloadEnd(VDDownloadFile &file, const VDChunkJoinResult &result) = 0;
    // The download failed; the file killed itself just before.
    virtual void downloadFailed(VDDownloadFile &file, const Platform::Error &error) = 0;
    virtual void downloadKill(VDDownloadFile &) {}
    // bytesExpected was set above 0.
    virtual void downloadExpected(VDDownloadFile &) {}
    virtual void downloadVerify(VDDownloadFile &) {}
    virtual void downloadVerifyProgress(VDDownloadFile &) {}
};

} // namespace Downloads
