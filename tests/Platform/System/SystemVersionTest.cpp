/*
 * Checks how version texts are parsed, which source decides the current version, and where the
 * build version comes from. The current version depends on an environment variable and an emulated
 * value that outlast a single call, so that test sets both step by step and clears them at the
 * end. The build version is read from small os-release files written for the test.
 */
#include "Platform/System/SystemVersion.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace Platform;

TEST(SystemVersion, ParsesVersionTexts)
{
    struct Case {
        const char *text;
        std::optional<OperatingSystemVersion> version;
    };
    // One to three numbers are accepted and missing ones become zero. An empty optional marks a
    // refusal: a zero major number, a trailing dot, a fourth part, a letter, a minus sign, or a
    // number too large for 32 bits.
    const Case cases[] = {
        {"14", OperatingSystemVersion{14, 0, 0}},
        {"13.5", OperatingSystemVersion{13, 5, 0}},
        {"10.15.7", OperatingSystemVersion{10, 15, 7}},
        {"", std::nullopt},
        {"0.1", std::nullopt},
        {"11.", std::nullopt},
        {"11.2.3.4", std::nullopt},
        {"v12", std::nullopt},
        {"12.-1", std::nullopt},
        {"99999999999", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SystemVersion::parse(c.text), c.version) << c.text;
}

TEST(SystemVersion, EnvironmentWinsOverSetterOverDefault)
{
    // A value inherited from the calling environment would win over the default expected next.
    unsetenv(SystemVersion::environmentVariable);
    EXPECT_EQ(SystemVersion::current(), SystemVersion::defaultVersion);
    SystemVersion::setEmulatedVersion(OperatingSystemVersion{12, 6, 1});
    EXPECT_EQ(SystemVersion::current(), (OperatingSystemVersion{12, 6, 1}));
    setenv(SystemVersion::environmentVariable, "10.15.7", 1);
    EXPECT_EQ(SystemVersion::current(), (OperatingSystemVersion{10, 15, 7}));
    setenv(SystemVersion::environmentVariable, "garbage", 1); // ignored
    // An unreadable variable falls back to the value set earlier, 12.6.1, not to the default.
    EXPECT_EQ(SystemVersion::current(), (OperatingSystemVersion{12, 6, 1}));
    unsetenv(SystemVersion::environmentVariable);
    SystemVersion::setEmulatedVersion(std::nullopt);
    EXPECT_EQ(SystemVersion::current(), SystemVersion::defaultVersion);
}

TEST(SystemVersion, BuildVersionFromOsReleaseElseKernel)
{
    const auto dir = OrvelleTest::makeTemporaryFolder("osrelease");
    const auto withBuild = dir / "with";
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // read.
    std::ofstream(withBuild) << "NAME=\"Debian\"\nBUILD_ID=\"2024-05-01\"\n";
    EXPECT_EQ(SystemVersion::buildVersion(withBuild.string()), "2024-05-01");

    const auto emptyBuild = dir / "empty";
    std::ofstream(emptyBuild) << "NAME=Debian\nBUILD_ID=\n";
    const auto kernel = SystemVersion::buildVersion(emptyBuild.string());
    ASSERT_TRUE(kernel.has_value()); // uname always answers on Linux
    EXPECT_FALSE(kernel->empty());
    // A missing file and a BUILD_ID without a value lead to the same kernel text.
    EXPECT_EQ(SystemVersion::buildVersion((dir / "missing").string()), kernel);
}
