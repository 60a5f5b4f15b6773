// Attaching and installing a game image end to end, beside the same work done by hand with
// `7zz x` and `mv` (extract, then rename into place, as the install does), and with `7zz x`
// and `cp -a` (which also copies everything once more). Flags: --image=PATH (a disk image
// holding a game bundle), required.

#include "Client/Install/VDInstallFolders.hpp"
#include "Client/Install/VDInstallFromDMGOperation.hpp"
#include "Platform/System/DiskImage.hpp"
#include "Platform/System/Task.hpp"

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Set by main before the benchmarks run, and only read after that.
std::string imagePath;

class BenchGame;

// The smallest game record that an install needs.
class BenchGame final : public VDInstallGame {
public:
    // The only state the record keeps. The getters and setters for these five strings work as a
    // pair, while the other setters drop their value and the other getters give fixed answers.
    std::string download, app, folder, bundle, state;
    std::string title() const override { return "Bench"; }
    std::string productID() const override { return "1"; }
    bool isTaggedWith(const std::string &) const override { return false; }
    std::string searchBundleID() const override { return {}; }
    std::string bundleID() const override { return bundle; }
    void setBundleID(const std::string &value) override { bundle = value; }
    std::string steamID() const override { return {}; }
    std::string boxshot() const override { return {}; }
    std::string localGameIcon() const override { return {}; }
    bool isSelfInstaller() const override { return false; }
    bool isSelfInstalledGame() const override { return false; }
    void changeSelfInstallerAppType() override {}
    void revertSelfInstallerAppType() override {}
    bool isMultipleBinary() const override { return false; }
    std::vector<Platform::Dictionary> multipleBinaryEntries() const override { return {}; }
    void setMultipleBinaryEntries(std::vector<Platform::Dictionary>) override {}
    std::string status() const override { return state; }
    void setStatus(const std::string &value) override { state = value; }
    std::string appURL() const override { return app; }
    void setAppURL(const std::string &value) override { app = value; }
    std::string folderPath() const override { return folder; }
    void setFolderPath(const std::string &value) override { folder = value; }
    std::string downloadPath() const override { return download; }
    void setDownloadPath(const std::string &value) override { download = value; }
    std::string installDir() const override { return "Bench"; }
    // Stays empty even after setMountPoint, which discards what it is given.
    std::string mountPoint() const override { return {}; }
    void setMountPoint(const std::string &) override {}
    void setAllocatedSizeOnDisk(std::optional<std::uint64_t>) override {}
    void setProgressText(const std::string &) override {}
    void setProgressFraction(double) override {}
    void setProgressBarVisible(bool) override {}
    std::string versionInt() const override { return {}; }
    void setVersionInt(const std::string &) override {}
    std::string versionString() const override { return {}; }
    void setVersionString(const std::string &) override {}
    std::string updateVersionInt() const override { return {}; }
    void setUpdateVersionInt(const std::string &) override {}
    std::string updateVersionString() const override { return {}; }
    void setUpdateVersionString(const std::string &) override {}
    bool needsReinstallFromCloud() const override { return false; }
    void setNeedsReinstallFromCloud(bool) override {}
    bool needsReinstallFromDMG() const override { return false; }
    void setNeedsReinstallFromDMG(bool) override {}
    void setLaunched(bool) override {}
};

// Points installs at an "Orvelle" folder below the given root. BM_InstallFromDMG deletes that same
// path after each round, so the two names must stay equal.
class BenchFolders final : public VDInstallFolders {
public:
    explicit BenchFolders(fs::path root) : root_(std::move(root)) {}
    std::string installFolder() override { return (root_ / "Orvelle").string(); }

private:
    fs::path root_;
};

fs::path workFolder()
{
    // The process id keeps parallel runs apart. Creating a folder that already exists is no error,
    // so each benchmark can call this again after the one before has removed the folder.
    const auto folder = fs::temp_directory_path() / ("orvelle-bench-install-" + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

void BM_InstallFromDMG(benchmark::State &state)
{
    const auto work = workFolder();
    // Replaces the folders for the whole process, and must come before the first operation so that
    // the install lands in the work folder.
    VDInstallFolders::setCurrent(std::make_shared<BenchFolders>(work));
    Platform::DiskImage diskImage(work / "Volumes");
    for (auto _ : state) {
        // A new record each round starts with an empty app path, which the success test below
        // depends on.
        auto game = std::make_shared<BenchGame>();
        game->download = imagePath;
        // The empty weak pointer means that no delegate is there to be told of progress or of the
        // end.
        auto operation = std::make_shared<VDInstallFromDMGOperation>(game, std::weak_ptr<VDOperationDelegate>(), diskImage);
        // Attaching is refused on the main thread, as in the product.
        std::thread([&] { operation->main(); }).join();
        // The thread has been joined, so its writes to the record can be read here. A path in app
        // shows that the install called setAppURL.
        if (game->app.empty())
            state.SkipWithError("install failed");
        // Clearing away the installed game is not timed, but it has to happen, or the next round
        // would meet the copy left by this one.
        state.PauseTiming();
        fs::remove_all(work / "Orvelle");
        state.ResumeTiming();
    }
    // Counts the size of the image file, not of what comes out of it. The runs by hand count the
    // same, so the rates can be compared.
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(imagePath)));
    fs::remove_all(work);
}

// Extracts the image with 7-Zip, then puts the volume at the target with `tool` (mv or cp -a).
void sevenZipThen(benchmark::State &state, const std::vector<std::string> &tool)
{
    const auto work = workFolder();
    for (auto _ : state) {
        // Both paths lie in the same work folder, so mv can simply rename the volume and does not
        // have to copy it.
        const auto volume = work / "volume", target = work / "target";
        // 7-Zip wants the output folder joined to -o without a space, and -y answers its questions
        // so that the run cannot stop at a prompt.
        Platform::Task::run("7zz", {"x", "-y", "-o" + volume.string(), imagePath});
        // The first element is the program and the rest are its leading arguments, so tool must
        // not be empty. {"cp", "-a"} runs as cp -a volume target, and {"mv"} as mv volume target.
        std::vector<std::string> arguments(tool.begin() + 1, tool.end());
        arguments.push_back(volume.string());
        arguments.push_back(target.string());
        Platform::Task::run(tool.front(), arguments);
        state.PauseTiming();
        // After mv the volume is already gone, and removing a missing path is no error. After cp
        // it is still there.
        fs::remove_all(volume);
        // If the target were left in place, mv and cp would put the next volume inside it, as
        // target/volume, instead of at its path.
        fs::remove_all(target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(fs::file_size(imagePath)));
    fs::remove_all(work);
}

void BM_SevenZipAndMoveByHand(benchmark::State &state)
{
    sevenZipThen(state, {"mv"});
}

void BM_SevenZipAndCopyByHand(benchmark::State &state)
{
    sevenZipThen(state, {"cp", "-a"});
}

} // namespace

// All three are timed by the wall clock, because the work is done in another thread or in child
// processes, which the CPU time of the benchmark thread leaves out.
BENCHMARK(BM_InstallFromDMG)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SevenZipAndMoveByHand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SevenZipAndCopyByHand)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Skips the eight characters of "--image=" to reach the path. If the flag is given more than
    // once, the last one counts.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--image=", 8) == 0)
            imagePath = argv[i] + 8;
    // A bare "--image=" counts as missing too. The program then exits with status 2 before any
    // benchmark has started.
    if (imagePath.empty()) {
        std::fprintf(stderr, "usage: %s --image=PATH [benchmark flags]\n", argv[0]);
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
