/*
 * Runs a chosen test of this same executable again in new user and network namespaces, where it
 * can change routes without touching the host's. The child is started through unshare and marked
 * by an environment variable, and the route is changed only where that mark is found. Trying the
 * same unshare on a trivial command tells beforehand whether this can work.
 */
#include "tests/support/PrivateNetwork.hpp"

#include "tests/support/RunProgram.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace OrvelleTest::PrivateNetwork {

namespace {

constexpr const char *insideVariable = "ORVELLE_PRIVATE_NETWORK";

std::vector<std::string> unshared(std::vector<std::string> command)
{
    command.insert(command.begin(), {"unshare", "--user", "--map-root-user", "--net"});
    return command;
}

} // namespace

std::string unavailableReason()
{
    if (runProgram(unshared({"true"}), nullptr, nullptr) != 0)
        return "no user and network namespaces can be made here (unshare --user --net)";
    return {};
}

int runInside(const std::string &test, std::string *output)
{
    // Resolved here, because unshare would find itself behind /proc/self/exe.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string errors;
    const int status =
        runProgram(unshared({self, "--gtest_also_run_disabled_tests", "--gtest_filter=" + test}), output,
                   &errors, {{insideVariable, "1"}, {"GIO_USE_NETWORK_MONITOR", "netlink"}});
    if (output)
        *output += errors;
    return status;
}

bool inside()
{
    const char *value = std::getenv(insideVariable);
    return value && std::strcmp(value, "1") == 0;
}

bool setDefaultRoute(bool present)
{
    if (!inside())
        return false;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0)
        return false;
    ifreq loopback{};
    std::strncpy(loopback.ifr_name, "lo", IFNAMSIZ - 1);
    // A new network namespace starts with its loopback interface down, and a route through it
    // needs it up.
    bool done = ioctl(fd, SIOCGIFFLAGS, &loopback) == 0;
    loopback.ifr_flags |= IFF_UP;
    done = done && ioctl(fd, SIOCSIFFLAGS, &loopback) == 0;
    rtentry route{};
    for (sockaddr *address : {&route.rt_dst, &route.rt_genmask, &route.rt_gateway})
        reinterpret_cast<sockaddr_in *>(address)->sin_family = AF_INET;
    route.rt_flags = RTF_UP;
    char device[] = "lo";
    route.rt_dev = device;
    done = done && ioctl(fd, present ? SIOCADDRT : SIOCDELRT, &route) == 0;
    close(fd);
    return done;
}

} // namespace OrvelleTest::PrivateNetwork
