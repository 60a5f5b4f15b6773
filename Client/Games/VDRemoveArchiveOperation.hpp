#pragma once
// One deletion of an archive file; a missing file is no error.

#include "Client/Games/VDArchiveOperation.hpp"

class VDRemoveArchiveOperation final : public VDArchiveOperation {
public:
    VDRemoveArchiveOperation(std::string filePath, std::string title);
    void main() override;
};
