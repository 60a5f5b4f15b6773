#pragma once
// Whether a failed page load means that no server answered at its address (refused,
// unresolved, timed out), as against a load the user or the client stopped.

#include "Platform/Core/Error.hpp"

bool VDLoadFoundNoServer(const Platform::Error &error);
