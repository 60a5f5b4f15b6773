#pragma once
// A click on a row of the main window's sidebar, as a person makes it.

#include <cstddef>
#include <optional>

class VDSidebarController;

namespace OrvelleTest {

class WindowDriver;

// Waits (up to `timeoutSeconds`) for the row to be on screen and clicks it: a section's
// header when `row` is empty.
bool clickSidebarRow(WindowDriver &driver, VDSidebarController &sidebar, std::size_t section,
                     std::optional<std::size_t> row, double timeoutSeconds = 60);

} // namespace OrvelleTest
