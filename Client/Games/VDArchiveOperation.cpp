#include "Client/Games/VDArchiveOperation.hpp"

#include "Client/Foundation/Encryption.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Foundation/VDLogOutside.hpp"
#include "Platform/Storage/AtomicFile.hpp"

VDArchiveOperation::VDArchiveOperation(Platform::Data data, std::string filePath,
                                       std::optional<std::string> encryptionKey, std::string title)
    : data_(std::move(data)), filePath_(std::move(filePath)), encryptionKey_(std::move(encryptionKey)),
      title_(std::move(title))
{
}

VDArchiveOperation::VDArchiveOperation(std::string filePath, std::string title)
    : filePath_(std::move(filePath)), title_(std::move(title))
{
}

void VDArchiveOperation::main()
{
    if (isCancelled())
        return;
    const Platform::Data *bytes = &data_;
    std::optional<Platform::Data> container;
    if (encryptionKey_) {
        container = Encryption::encryptDataWithKey(data_, *encryptionKey_);
        if (!container) {
            VDLog(VDLogLevelError, "Failed to wrap the archive of {} for {}", VDOutside(title_), filePath_);
            return;
        }
        bytes = &*container;
    }
    // Archives hold account data: owner only. A failed write leaves the previous file, and
    // the record is written again at its next change; the failure is logged so it is seen.
    if (auto written = Platform::AtomicFile::writeFile(filePath_, *bytes, 0600); !written)
        VDLog(VDLogLevelError, "Failed to write the archive of {} to {}: {}", VDOutside(title_), filePath_,
              written.error().localizedDescription());
}
