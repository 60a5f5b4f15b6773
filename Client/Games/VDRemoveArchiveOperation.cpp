/*
 * Deletes the archive file unless the operation was cancelled before it began; the error code
 * overload keeps a failed deletion from throwing.
 */
#include "Client/Games/VDRemoveArchiveOperation.hpp"

#include <filesystem>
#include <system_error>

VDRemoveArchiveOperation::VDRemoveArchiveOperation(std::string filePath, std::string title)
    : VDArchiveOperation(std::move(filePath), std::move(title))
{
}

void VDRemoveArchiveOperation::main()
{
    if (isCancelled())
        return;
    std::error_code ignored;
    std::filesystem::remove(filePath(), ignored);
}
