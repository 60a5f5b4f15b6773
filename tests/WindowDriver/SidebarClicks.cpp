/*
 * Runs the main loop until the sidebar has a mapped row with some width, then clicks it through
 * the driver; false when the wait runs out or the click fails.
 */
#include "tests/WindowDriver/SidebarClicks.hpp"

#include "Client/LibraryViews/Sidebar/VDSidebarController.hpp"
#include "Client/LibraryViews/Sidebar/VDSidebarRow.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

namespace OrvelleTest {

bool clickSidebarRow(WindowDriver &driver, VDSidebarController &sidebar, std::size_t section,
                     std::optional<std::size_t> row, double timeoutSeconds)
{
    VDSidebarRow *widget = nullptr;
    if (!runMainLoopUntil(
            [&] {
                // Asked afresh at each check, so the click goes to the widget the last check
                // found.
                widget = sidebar.rowWidget(section, row);
                return widget && widget->get_mapped() && widget->get_width() > 0;
            },
            timeoutSeconds))
        return false;
    return driver.click(*widget);
}

} // namespace OrvelleTest
