#pragma once
// The one game list and the library manager over it, as the application wires them. The
// manager goes first when the pair is destroyed.

#include "Client/Games/VDGameArrayController.hpp"
#include "Client/Library/VDGameManager.hpp"
#include "Client/Library/VDLibraryGameList.hpp"

#include <memory>

struct VDWiredLibrary {
    std::unique_ptr<VDGameArrayController> list;
    std::unique_ptr<VDLibraryGameList> listSeam;
    std::unique_ptr<VDGameManager> manager;
};
