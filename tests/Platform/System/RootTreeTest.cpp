// What root copies of a user's tree is held to its budget by what it takes on disk: countless
// empty files and folders, which hold no bytes, cannot pass it either.

#include "Platform/System/RootTree.hpp"

#include "Platform/System/CallerFileAccess.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

TEST(RootTree, EveryEntryCountsAgainstTheCopysBudget)
{
    const auto work = OrvelleTest::makeTemporaryFolder("root-tree");
    // 600 entries without a byte in them: 300 empty folders, each with an empty file.
    for (int i = 0; i < 300; ++i) {
        fs::create_directories(work / "tree" / std::to_string(i));
        OrvelleTest::writeFile(work / "tree" / std::to_string(i) / "empty", "");
    }
    std::string why;
    const auto caller = Platform::CallerFileAccess::ofUser(geteuid(), why);
    ASSERT_TRUE(caller) << why;
    const Platform::RootTree::Descriptor from(open((work / "tree").c_str(), Platform::RootTree::folderFlags));
    ASSERT_TRUE(from);
    for (const std::uint64_t allowed : {std::uint64_t(1) << 20, std::uint64_t(8) << 20}) {
        SCOPED_TRACE(allowed);
        const fs::path copy = work / ("copy-" + std::to_string(allowed));
        fs::create_directory(copy);
        const Platform::RootTree::Descriptor to(open(copy.c_str(), Platform::RootTree::folderFlags));
        std::uint64_t budget = allowed;
        const bool copied = Platform::RootTree::copyEntries(from.get(), to.get(), *caller, budget, why);
        if (allowed < (std::uint64_t(600) << 12)) {
            EXPECT_FALSE(copied);
            EXPECT_NE(why.find("more than the bytes it may"), std::string::npos) << why;
        } else {
            EXPECT_TRUE(copied) << why;
            EXPECT_TRUE(fs::exists(copy / "299/empty"));
        }
    }
}
