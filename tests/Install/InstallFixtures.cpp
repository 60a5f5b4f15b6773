#include "tests/Install/InstallFixtures.hpp"

#include "Platform/System/Task.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <fstream>
#include <gtest/gtest.h>

namespace InstallTest {

void writeFile(const fs::path &path, const std::string &text, fs::perms perms)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

std::string infoPlist(const std::string &executable, const std::string &identifier, const std::string &minimumSystem)
{
    std::string plist = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                        "<key>CFBundleExecutable</key><string>" +
                        executable + "</string><key>CFBundleIdentifier</key><string>" + identifier + "</string>";
    if (!minimumSystem.empty())
        plist += "<key>LSMinimumSystemVersion</key><string>" + minimumSystem + "</string>";
    return plist + "</dict></plist>\n";
}

fs::path makeBundle(const fs::path &folder, const std::string &name, const std::string &identifier,
                    const std::string &script)
{
    const auto bundle = folder / (name + ".app");
    writeFile(bundle / "Contents/Info.plist", infoPlist(name, identifier));
    writeFile(bundle / "Contents/MacOS" / name, script, fs::perms(0755));
    return bundle;
}

fs::path makeImage(const fs::path &source, const std::string &fileName)
{
    const auto image = OrvelleTest::makeTemporaryFolder("image") / fileName;
    const auto result =
        Platform::Task::run("xorriso", {"-as", "mkisofs", "-R", "-V", "GAME", "-o", image.string(), source.string()});
    EXPECT_TRUE(result.succeeded()) << result.standardError;
    return image;
}

} // namespace InstallTest
