#include "tests/WindowDriver/XTestInput.hpp"

#include "Platform/System/Task.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <cstdlib>

namespace XTestInput {

namespace {

std::string xdotool(const std::vector<std::string> &arguments)
{
    return Platform::Task::run("xdotool", arguments).standardOutput;
}

int shellValue(const std::string &text, const std::string &key)
{
    const auto at = text.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + key.size() + 1);
}

} // namespace

bool available()
{
    // The pointer moved here must not pass over other test processes' windows, nor theirs
    // over the windows here: the programs this test starts take a display of its own.
    OrvelleTest::usePrivateXDisplay();
    return std::getenv("DISPLAY") && Platform::Task::run("xdotool", {"version"}).status == 0;
}

std::string findVisibleWindow(const std::string &titlePattern)
{
    const std::string found = xdotool({"search", "--onlyvisible", "--name", titlePattern});
    return found.substr(0, found.find('\n'));
}

std::pair<int, int> windowSize(const std::string &window)
{
    const std::string geometry = xdotool({"getwindowgeometry", "--shell", window});
    return {shellValue(geometry, "WIDTH"), shellValue(geometry, "HEIGHT")};
}

void clickInWindow(const std::string &window, int placeX, int placeY, int x, int y)
{
    // Tests share one X display and windows open at its corner: each goes to a place of its
    // own and on top before the click.
    xdotool({"windowmove", "--sync", window, std::to_string(placeX), std::to_string(placeY)});
    xdotool({"windowraise", window});
    xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y), "click", "1"});
}

void type(const std::string &text)
{
    xdotool({"type", "--delay", "30", text});
}

void key(const std::string &keys)
{
    xdotool({"key", keys});
}

bool closeWindow(const std::string &window)
{
    const unsigned long xid = std::strtoul(window.c_str(), nullptr, 10);
    return xid != 0 && OrvelleTest::WindowDriver::closeByWindowManager(xid);
}

} // namespace XTestInput
