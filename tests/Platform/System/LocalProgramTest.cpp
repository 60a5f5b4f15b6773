// Programs outside bundles: which files count as desktop entries, AppImages and executables,
// and that the workspace starts each the way the desktop would and sees it end.

#include "Platform/System/LocalProgram.hpp"

#include "Platform/System/Workspace.hpp"
#include "tests/Platform/System/Files.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <dlfcn.h>
#include <fstream>
#include <glib.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace Platform;
namespace fs = std::filesystem;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;

namespace {

// A script that writes its folder and arguments beside itself and ends.
const char *recordingScript = "#!/bin/sh\nprintf '%s|%s' \"$(pwd)\" \"$*\" > \"$(dirname \"$0\")/ran.txt\"\n";

} // namespace

TEST(LocalProgram, TellsRunnableFilesApart)
{
    // The script goes into a subfolder, which also gives the table a real folder, bin, to reject.
    const auto root = OrvelleTest::makeTemporaryFolder("programs");
    const auto script = writeFile(root / "bin/game.sh", recordingScript, fs::perms(0755)).string();
    // A real program (this test, a position-independent executable) and real shared
    // libraries (GLib's, and the C library, which also runs), all marked executable as a
    // game's folder often has them.
    const auto copied = [&](const fs::path &from, const char *name) {
        fs::copy_file(from, root / name);
        // Libraries are often installed without the executable bit. Setting it on each copy means
        // a refusal must come from what the file is, not from its mode.
        fs::permissions(root / name, fs::perms(0755));
        return root / name;
    };
    // Given a function's address, dladdr reports the file it was loaded from, which finds the
    // libraries wherever the system keeps them.
    Dl_info glib{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&g_main_context_default), &glib), 0);
    Dl_info libc{};
    ASSERT_NE(dladdr(reinterpret_cast<void *>(&getpid), &libc), 0);
    // Each row writes its file as the table is built and names the kind expected. Hidden,
    // link-type and malformed entries count as nothing, as do an AppImage without the executable
    // bit and an executable text file with neither a script line nor an ELF header. The ELF row
    // has only seven bytes; its literal is split because the E after \x7f would be read as another
    // hex digit.
    struct Row {
        fs::path path;
        LocalProgram::Kind kind;
    } rows[] = {
        {writeFile(root / "Game.desktop",
                   "[Desktop Entry]\nType=Application\nName=Space Game\nExec=" + script + " %f\n"),
         LocalProgram::Kind::DesktopEntry},
        {writeFile(root / "Hidden.desktop",
                   "[Desktop Entry]\nType=Application\nName=H\nHidden=true\nExec=" + script + "\n"),
         LocalProgram::Kind::None},
        {writeFile(root / "Link.desktop", "[Desktop Entry]\nType=Link\nName=L\nURL=https://example.com/\n"),
         LocalProgram::Kind::None},
        {writeFile(root / "Broken.desktop", "not an entry\n"), LocalProgram::Kind::None},
        {writeFile(root / "Game.AppImage", recordingScript, fs::perms(0755)), LocalProgram::Kind::AppImage},
        {writeFile(root / "NotRunnable.AppImage", recordingScript), LocalProgram::Kind::None},
        {writeFile(root / "elf-game",
                   std::string("\x7f"
                               "ELF\x02\x01\x01",
                               7),
                   fs::perms(0755)),
         LocalProgram::Kind::Executable},
        {script, LocalProgram::Kind::Executable},
        {copied(fs::read_symlink("/proc/self/exe"), "game.x86_64"), LocalProgram::Kind::Executable},
        {copied(glib.dli_fname, "libglib-2.0.so.0"), LocalProgram::Kind::None},
        {copied(libc.dli_fname, "libc.so.6"), LocalProgram::Kind::None},
        {copied(libc.dli_fname, "libsteam_api.so"), LocalProgram::Kind::None},
        {writeFile(root / "notes.txt", "just words\n", fs::perms(0755)), LocalProgram::Kind::None},
        {root / "bin", LocalProgram::Kind::None},
        {root / "missing", LocalProgram::Kind::None},
    };
    for (const auto &row : rows)
        EXPECT_EQ(LocalProgram::kindOf(row.path.string()), row.kind) << row.path;
    // The name comes from the entry's Name key and not from its file name, which would give
    // "Game". A plain script has no such key.
    EXPECT_EQ(LocalProgram::displayName((root / "Game.desktop").string()), "Space Game");
    EXPECT_EQ(LocalProgram::displayName(script), "");
}

TEST(LocalProgram, WorkspaceStartsEntriesAsTheySayAndProgramsInTheirFolder)
{
    const auto root = OrvelleTest::makeTemporaryFolder("launch");
    const auto script = writeFile(root / "game/run.sh", recordingScript, fs::perms(0755));
    // Path sets the folder the program starts in, and %f marks where the launch argument goes.
    // With /tmp/level1 the command becomes run.sh --fullscreen /tmp/level1, and the script records
    // its folder, a bar and those two arguments.
    const auto entry =
        writeFile(root / "Game.desktop",
                  "[Desktop Entry]\nType=Application\nName=Game\nPath=" + (root / "game").string() +
                      "\nExec=" + script.string() + " --fullscreen %f\n");
    const auto image = writeFile(root / "image/Game.AppImage", recordingScript, fs::perms(0755));

    Workspace workspace;
    std::vector<std::string> ended;
    // The observer fills the list while the main loop runs, so the waits below also let endings be
    // noticed.
    workspace.addTerminationObserver([&](const RunningApplication &app) { ended.push_back(app.bundlePath); });

    Error error;
    auto started = workspace.launchApplication(entry.string(), {"/tmp/level1"}, &error);
    ASSERT_TRUE(started) << error.message;
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return fs::exists(root / "game/ran.txt"); }));
    // The shell creates the file before printf writes to it, so its existence is not enough. The
    // bar shows that the text has arrived.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return readFile(root / "game/ran.txt").find('|') != std::string::npos; }));
    EXPECT_EQ(readFile(root / "game/ran.txt"), (root / "game").string() + "|--fullscreen /tmp/level1");

    // An AppImage has no Path key to go by, so its working folder must be the one that holds it.
    // The argument is passed on unchanged.
    started = workspace.launchApplication(image.string(), {"-x"}, &error);
    ASSERT_TRUE(started) << error.message;
    // With no bundle around it, the program is known by its own file path, and the termination
    // observer reports the same path.
    EXPECT_EQ(started->bundlePath, image.string());
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return fs::exists(root / "image/ran.txt"); }));
    // Once the program has ended its output is complete, so there is no need to look for the bar
    // this time.
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil(
        [&] { return std::find(ended.begin(), ended.end(), image.string()) != ended.end(); }));
    EXPECT_EQ(readFile(root / "image/ran.txt"), (root / "image").string() + "|-x");

    // A text file that is not executable and an entry that does not exist must both be refused by
    // the launch call itself, with no application returned.
    const auto text = writeFile(root / "readme.txt", "words\n");
    EXPECT_FALSE(workspace.launchApplication(text.string(), {}, &error));
    EXPECT_FALSE(workspace.launchApplication(entry.string() + ".missing", {}, &error));
}
