#pragma once
// Deletes a game's downloaded disk image and its chunk folder.

#include "Client/Install/VDOperation.hpp"

class VDRemoveDMGOperation final : public VDOperation {
public:
    using VDOperation::VDOperation;
    void main() override;
};
