#pragma once
// The client's services wired as the application wires them at start, for tests that run the
// library without the main window.

#include "Platform/UI/AlertPresenter.hpp"

#include <memory>

namespace OrvelleTest {

// Folders, every service, the test's alert presenter, and a store client that is online from
// the start on a fixed reachability (the test machine may have no network at all). The store
// address must already be in the user defaults. Answers whether the folders could be made.
bool wireServicesAsTheApplicationDoes(std::shared_ptr<Platform::AlertPresenter> presenter);

} // namespace OrvelleTest
