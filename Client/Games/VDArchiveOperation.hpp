#pragma once
// One write of one archive file: optionally wrapped in the private-file container, then
// written atomically, readable by the owner only.

#include "Platform/Core/Operation.hpp"
#include "Platform/Core/Value.hpp"

#include <optional>
#include <string>

class VDArchiveOperation : public Platform::Operation {
public:
    // No passphrase: the bytes are written as they are.
    VDArchiveOperation(Platform::Data data, std::string filePath, std::optional<std::string> encryptionKey,
                       std::string title);

    const std::string &filePath() const { return filePath_; }
    const std::string &title() const { return title_; }

    void main() override;

protected:
    // For the removal subclass, which carries no bytes.
    VDArchiveOperation(std::string filePath, std::string title);

private:
    Platform::Data data_;
    std::string filePath_;
    std::optional<std::string> encryptionKey_;
    std::string title_;
};
