#include "Client/Foundation/VDFastFolderSize.hpp"

#include "Platform/System/FileSizes.hpp"

std::uint64_t VDFastFolderSize(const std::string &path)
{
    // The directory walker builds paths as strings and falls back to lstat on DT_UNKNOWN.
    return Platform::FileSizes::logicalSize(path);
}
