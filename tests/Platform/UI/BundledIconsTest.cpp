// The bundle's icon folder is named to GLib before the toolkit starts, and the environment the
// programs the client starts (the helper, games) see is left as it was.

#include "Platform/UI/BundledIcons.hpp"
#include "tests/support/EnvironmentOverride.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>
#include <string>

TEST(BundledIcons, LeavesTheDataFoldersOfTheEnvironmentAsTheyWere)
{
    const std::optional<std::string> cases[] = {std::nullopt, std::string(), std::string("/opt/share:/usr/share")};
    for (const auto &before : cases) {
        OrvelleTest::EnvironmentOverride folders("XDG_DATA_DIRS", before ? before->c_str() : nullptr);
        Platform::addBundledIconFolder("/opt/orvelle/Resources");
        const char *after = std::getenv("XDG_DATA_DIRS");
        EXPECT_EQ(after ? std::optional<std::string>(after) : std::nullopt, before) << before.value_or("(unset)");
    }
}
