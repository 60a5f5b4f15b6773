/*
 * Makes a hybrid image with xorriso, then copies its HFS+ part into the requested file.
 */
#include "tests/support/HfsImage.hpp"

#include "Platform/System/Task.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace OrvelleTest {

std::filesystem::path makeHfsImage(const std::filesystem::path &source, const std::filesystem::path &image)
{
    const auto hybrid = image.string() + ".hybrid";
    const auto made = Platform::Task::run(
        "xorriso", {"-as", "mkisofs", "-R", "-hfsplus", "-V", "HFSVOL", "-o", hybrid, source.string()});
    EXPECT_TRUE(made.succeeded()) << made.standardError;
    std::ifstream in(hybrid, std::ios::binary);
    in.seekg(65536);
    // The temporary stream closes at the end of this statement, so the image is flushed before its
    // path is returned.
    std::ofstream(image, std::ios::binary) << in.rdbuf();
    return image;
}

} // namespace OrvelleTest
