// The move prompt end to end: the built bundle, copied into the temporary home's Downloads,
// starts as its own process, asks to move, is answered through the X server, and goes on
// running from the applications folder with a desktop entry for its new place.

#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/Task.hpp"
#include "tests/WindowDriver/XTestInput.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateSessionBus.hpp"
#include "tools/standin-store/StandinStore.hpp"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <glib.h>
#include <gtest/gtest.h>
#include <thread>

namespace fs = std::filesystem;

namespace {

TEST(MoveToApplicationsEndToEndTest, MovesItselfOutOfDownloadsAndRunsFromThere)
{
    // The moved copy starts without this launch's options, so as one instance it would hand
    // itself to any client of another test on a shared session bus and end.
    OrvelleTest::usePrivateSessionBus();
    if (!XTestInput::available())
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
    // The agreement was accepted on an earlier run: the chain comes straight to this step.
    Platform::UserDefaults::standardUserDefaults().setObject(Platform::Value("1"), "AcceptedEULA");
    Platform::TaskOptions options;
    options.launchPath = (downloads / "Orvelle.app/Contents/MacOS/orvelle").string();
    options.arguments = {"--store-url", store.baseURL(), "--non-unique"};
    options.environment["ORVELLE_SYSTEM_APPLICATIONS"] = systemApplications.string();
    auto app = Platform::Task::launch(options);

    // An administrator's copy goes into the system folder, anyone else's into their own.
    const auto moved = [&]() -> fs::path {
        for (const auto &folder : {userApplications, systemApplications})
            if (fs::exists(folder / "Orvelle.app/Contents/MacOS/orvelle"))
                return folder / "Orvelle.app";
        return {};
    };
    // "Move to Applications Folder" is the right one of the two buttons along the bottom;
    // clicked until the move shows, since the first click may come before the dialog is ready.
    bool prompted = false;
    ASSERT_TRUE(OrvelleTest::waitUntil(
        [&] {
            if (!moved().empty() && !fs::exists(downloads / "Orvelle.app"))
                return true;
            const std::string prompt = XTestInput::findVisibleWindow("^Move to Applications folder");
            if (prompt.empty())
                return false;
            prompted = true;
            const auto [width, height] = XTestInput::windowSize(prompt);
            if (width > 100)
                XTestInput::clickInWindow(prompt, 40, 420, width * 3 / 4, height - 16);
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            return false;
        },
        90))
        << "prompted: " << prompted;
    EXPECT_TRUE(fs::is_empty(downloads));

    // The same process now runs the moved copy's executable.
    const fs::path executable = fs::path("/proc") / std::to_string(app->processIdentifier()) / "exe";
    EXPECT_TRUE(OrvelleTest::waitUntil(
        [&] {
            std::error_code ec;
            return fs::read_symlink(executable, ec) == moved() / "Contents/MacOS/orvelle";
        },
        OrvelleTest::patience));
    EXPECT_TRUE(app->isRunning()) << app->result().standardError;

    const fs::path entry = fs::path(g_get_user_data_dir()) / "applications" / "net.orvelle.client.desktop";
    GKeyFile *file = g_key_file_new();
    ASSERT_TRUE(g_key_file_load_from_file(file, entry.c_str(), G_KEY_FILE_NONE, nullptr));
    gchar *exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
    EXPECT_NE(std::string(exec).find((moved() / "Contents/MacOS/orvelle").string()), std::string::npos);
    g_free(exec);
    g_key_file_free(file);

    app->terminate();
    app->waitUntilExit(OrvelleTest::patience);
}

} // namespace
