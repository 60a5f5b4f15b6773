// The move prompt end to end: the built bundle, copied into the temporary home's Downloads,
// starts as its own process, asks to move, is answered through the X server, and goes on
// running from the applications folder with a desktop entry for its new place.

#include "Platform/System/Task.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string visibleWindow(const std::string &name)
{
    const auto found =
        Platform::Task::run("xdotool", {"search", "--onlyvisible", "--name", "^" + name + "$"});
    return found.standardOutput.substr(0, found.standardOutput.find('\n'));
}

int geometryValue(const std::string &geometry, const std::string &key)
{
    const auto at = geometry.find(key + "=");
    return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + key.size() + 1);
}

template <typename Condition> bool waitFor(Condition condition, double seconds)
{
    for (int i = 0; i < int(seconds * 4); ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    return condition();
}

TEST(MoveToApplicationsEndToEndTest, MovesItselfOutOfDownloadsAndRunsFromThere)
{
    if (!std::getenv("DISPLAY") || Platform::Task::run("xdotool", {"version"}).status != 0)
        GTEST_SKIP() << "needs an X display and xdotool";
    const fs::path home = std::getenv("HOME");
    const fs::path downloads = home / "Downloads";
    const fs::path userApplications = home / "Applications";
    const fs::path systemApplications = home / "system-applications";
    fs::create_directories(downloads);
    fs::copy(ORVELLE_BUILD_APP_DIR, downloads / "Orvelle.app",
             fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    OrvelleStandin::StandinStore store;
    ASSERT_TRUE(store.start());
    Platform::TaskOptions options;
    options.launchPath = (downloads / "Orvelle.app/Contents/MacOS/orvelle").string();
    options.arguments = {"--store-url", store.baseURL(), "--non-unique"};
    options.environment["ORVELLE_SYSTEM_APPLICATIONS"] = systemApplications.string();
    auto app = Platform::Task::launch(options);

    // An administrator's copy goes into the system folder, anyone else's into their own.
    std::string prompt;
    ASSERT_TRUE(waitFor(
        [&] {
            prompt = visibleWindow("Move to Applications folder in your Home folder\\?");
            if (prompt.empty())
                prompt = visibleWindow("Move to Applications folder\\?");
            return !prompt.empty() || !app->isRunning();
        },
        60));
    ASSERT_FALSE(prompt.empty()) << "no prompt: " << app->result().standardError;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string geometry =
        Platform::Task::run("xdotool", {"getwindowgeometry", "--shell", prompt}).standardOutput;
    const int width = geometryValue(geometry, "WIDTH"), height = geometryValue(geometry, "HEIGHT");
    ASSERT_GT(width, 100) << geometry;
    // "Move to Applications Folder" is the right one of the two buttons along the bottom.
    Platform::Task::run("xdotool", {"mousemove", "--window", prompt, std::to_string(width * 3 / 4),
                                    std::to_string(height - 16), "click", "1"});

    const auto moved = [&]() -> fs::path {
        for (const auto &folder : {userApplications, systemApplications})
            if (fs::exists(folder / "Orvelle.app/Contents/MacOS/orvelle"))
                return folder / "Orvelle.app";
        return {};
    };
    ASSERT_TRUE(waitFor([&] { return !moved().empty() && !fs::exists(downloads / "Orvelle.app"); }, 60));
    EXPECT_TRUE(fs::is_empty(downloads));

    // The same process now runs the moved copy's executable.
    const fs::path executable = fs::path("/proc") / std::to_string(app->processIdentifier()) / "exe";
    EXPECT_TRUE(waitFor(
        [&] {
            std::error_code ec;
            return fs::read_symlink(executable, ec) == moved() / "Contents/MacOS/orvelle";
        },
        30));
    EXPECT_TRUE(app->isRunning());

    const fs::path entry = fs::path(g_get_user_data_dir()) / "applications" / "net.orvelle.client.desktop";
    GKeyFile *file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    EXPECT_NE(std::string(exec).find((moved() / "Contents/MacOS/orvelle").string()), std::string::npos);
    g_free(exec);
    g_key_file_free(file);

    app->terminate();
    app->waitUntilExit(10);
}

} // namespace
