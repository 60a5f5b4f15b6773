/*
 * Compares sample versions with a required major and minor number, then checks that the version
 * helpers agree with what Platform::SystemVersion reports for the running system.
 */
#include "Client/Foundation/VDSystemVersion.hpp"
#include "Platform/System/SystemVersion.hpp"

#include <gtest/gtest.h>

TEST(VDSystemVersion, AtLeastTestsCompareMajorAndMinorOnly)
{
    struct Case {
        VDVersionComponents version;
        std::int32_t major, minor;
        bool expected;
    };
    // The minor number matters only when the majors are equal: 11.2 meets 10.15 although 2 is
    // below 15. A patch number never helps, so 10.12.9 fails 10.13.
    const Case cases[] = {
        {{11, 2, 3}, 11, 0, true},   {{11, 2, 3}, 10, 15, true},  {{11, 2, 3}, 12, 0, false},
        {{10, 15, 7}, 10, 15, true}, {{10, 15, 7}, 11, 0, false}, {{10, 12, 9}, 10, 13, false},
        {{10, 13, 0}, 10, 13, true}, {{14, 0, 0}, 15, 0, false},  {{15, 0, 0}, 15, 0, true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(VDIsVersionAtLeast(c.version, c.major, c.minor), c.expected)
            << c.version.major << "." << c.version.minor << " >= " << c.major << "." << c.minor;
}

TEST(VDSystemVersion, AnswersTheEmulatedVersionAndSkipsNullOutParameters)
{
    VDSystemVersionComponents(nullptr, nullptr, nullptr);
    // The start values are unlike a real answer, which shows that both were written even though
    // the minor pointer between them is null.
    std::int32_t major = -1;
    std::uint32_t patch = 99;
    VDSystemVersionComponents(&major, nullptr, &patch);
    const auto os = Platform::SystemVersion::current();
    EXPECT_EQ(major, os.major);
    EXPECT_EQ(patch, os.patch);
    EXPECT_EQ(VDSystemVersionString(),
              std::to_string(os.major) + "." + std::to_string(os.minor) + "." + std::to_string(os.patch));
    EXPECT_EQ(VDIsSystemAtLeast14(), os.major >= 14);
    EXPECT_TRUE(VDIsSystemAtLeast10_13());
    EXPECT_EQ(VDSystemBuildVersion(), Platform::SystemVersion::buildVersion());
}
