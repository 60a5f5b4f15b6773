// A test's own X server holds its display number as X servers hold one: locked in the name of
// the server's process. A server that ends deletes its socket file after it has let go of the
// number, so a number taken before its last holder has ended loses its file to that deletion,
// and WebKit's sandboxed web process, which reaches the display only through the file, cannot
// open it.

#include "tests/support/PrivateDisplay.hpp"

#include "tests/support/RunProgram.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string lockPath(int number)
{
    return "/tmp/.X" + std::to_string(number) + "-lock";
}

// The command line of the process a lock names, its words joined by spaces; empty without one.
std::string lockHolder(int number)
{
    std::ifstream lock(lockPath(number));
    long holder = 0;
    if (!(lock >> holder) || holder <= 0)
        return {};
    std::ifstream file("/proc/" + std::to_string(holder) + "/cmdline");
    std::string words((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (char &c : words)
        if (c == '\0')
            c = ' ';
    return words;
}

// Not a test of its own: its test runs it in a process of its own (it is disabled) and reads
// which display it took and who holds that display's lock.
TEST(PrivateDisplayProbe, DISABLED_TellsItsDisplayAndItsLocksHolder)
{
    ASSERT_TRUE(OrvelleTest::usePrivateXDisplay());
    const std::string display = std::getenv("DISPLAY");
    std::printf("display=%s\nholder=%s\n", display.c_str(),
                lockHolder(std::atoi(display.c_str() + 1)).c_str());
}

} // namespace

TEST(PrivateDisplay, TakesNoNumberStillLockedAndLocksItsOwnInItsServersName)
{
    // The first numbers no server uses, locked as a server still ending holds them (this
    // process lives on).
    std::vector<int> held;
    for (int number = 0; number < 1000 && held.size() < 3; ++number) {
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)))
            continue;
        const int fd = open(lockPath(number).c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0444);
        if (fd < 0)
            continue;
        char text[16];
        const int length = std::snprintf(text, sizeof text, "%10d\n", int(getpid()));
        const bool written = write(fd, text, std::size_t(length)) == length;
        close(fd);
        if (written)
            held.push_back(number);
        else
            unlink(lockPath(number).c_str());
    }
    ASSERT_EQ(held.size(), 3u);

    std::string output, errors;
    const int status = OrvelleTest::runProgram(
        {std::filesystem::read_symlink("/proc/self/exe").string(), "--gtest_also_run_disabled_tests",
         "--gtest_filter=PrivateDisplayProbe.DISABLED_TellsItsDisplayAndItsLocksHolder"},
        &output, &errors);
    for (const int number : held)
        unlink(lockPath(number).c_str());
    ASSERT_EQ(status, 0) << output << errors;

    std::istringstream lines(output);
    std::string line, display, holder;
    while (std::getline(lines, line)) {
        if (line.rfind("display=", 0) == 0)
            display = line.substr(8);
        if (line.rfind("holder=", 0) == 0)
            holder = line.substr(7);
    }
    ASSERT_FALSE(display.empty()) << output;
    const int number = std::atoi(display.c_str() + 1);
    for (const int taken : held)
        EXPECT_NE(number, taken) << "a number still locked was taken";
    EXPECT_EQ(holder.rfind("Xvfb " + display + " ", 0), 0u)
        << "the lock of " << display << " names \"" << holder << "\", not its server";
}
