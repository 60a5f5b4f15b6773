#pragma once
// Moves a game's application (a bundle folder, or a program's file) to the Trash and clears
// the record's paths.

#include "Client/Install/VDOperation.hpp"

class VDMoveToTrashOperation final : public VDOperation {
public:
    static constexpr const char *domain = "VDMoveToTrashOperation";
    using VDOperation::VDOperation;
    void main() override;
};
