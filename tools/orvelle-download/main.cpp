// orvelle-download URL FOLDER [--md5 HEX] [--bandwidth N] [--store-domain HOST] [--join-pause S]
// Runs one download with the real engine. Prints "progress <bytes> <expected>" lines,
// "joining", a "joined <chunk>" line per chunk of the join, and "done <path>" at the end;
// exits 0 on success, with the download's error code (100-118) on failure, 1 for any other
// failure (transport errors, a joined file that fails its checksum or has none to pass). A
// failure's line says what failed in words. The chunk folder of an interrupted or failed run
// stays when it holds chunks, so a second run resumes. --join-pause waits S seconds after each
// joined chunk (to stop a join midway).

#include "Client/Downloads/DownloadErrors.hpp"
#include "Client/Downloads/VDDownloadFile.hpp"
#include "Client/Downloads/VDDownloadOperation.hpp"
#include "Client/Downloads/VDDownloadTransport.hpp"
#include "Platform/Core/MainQueue.hpp"

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <glib.h>
#include <string>
#include <sys/resource.h>

namespace {

// The download's own error codes (see DownloadErrors.hpp) are exit statuses of their own.
int exitStatusOf(std::int64_t code)
{
    return code >= Downloads::VDDownloadErrorInvalidURL && code <= Downloads::VDDownloadErrorTooLarge
               ? static_cast<int>(code)
               : 1;
}

struct Driver : Downloads::VDDownloadFileDelegate {
    int exitCode = -1;
    std::int64_t lastPrinted = -1;

    void downloadBegin(Downloads::VDDownloadFile &file) override
    {
        std::printf("begin %s %lld\n", file.fileName().c_str(), static_cast<long long>(file.bytesExpected()));
        std::fflush(stdout);
    }
    void downloadProgress(Downloads::VDDownloadFile &file) override
    {
        auto progress = static_cast<std::int64_t>(file.bytesReceived());
        if (lastPrinted >= 0 && progress - lastPrinted < (8 << 20))
            return;
        lastPrinted = progress;
        std::printf("progress %lld %lld\n", static_cast<long long>(progress),
                    static_cast<long long>(file.bytesExpected()));
        std::fflush(stdout);
    }
    void downloadVerify(Downloads::VDDownloadFile &) override
    {
        std::printf("joining\n");
        std::fflush(stdout);
    }
    void downloadVerifyProgress(Downloads::VDDownloadFile &file) override
    {
        std::printf("joined %llu\n", static_cast<unsigned long long>(file.chunksJoined()));
        std::fflush(stdout);
    }
    void downloadEnd(Downloads::VDDownloadFile &, const Downloads::VDChunkJoinResult &result) override
    {
        if (result.success) {
            std::printf("done %s\n", result.joinedFilePath.c_str());
            exitCode = 0;
        } else {
            std::printf("failed: join error %d, hash %s\n", result.err, result.resultingHash.c_str());
            exitCode = exitStatusOf(result.err);
        }
    }
    void downloadFailed(Downloads::VDDownloadFile &file, const Platform::Error &error) override
    {
        // An error the engine gave no words of its own says what the client's alert says.
        const std::string words =
            error.message.empty()
                ? Downloads::VDDownloadOperation::failureTexts(error, file, file.fileName()).second
                : error.message;
        std::printf("failed: %s %lld %s\n", error.domain.c_str(), static_cast<long long>(error.code),
                    words.c_str());
        exitCode = exitStatusOf(error.code);
    }
};

volatile std::sig_atomic_t interrupted = 0;

int usage()
{
    std::fprintf(stderr,
                 "usage: orvelle-download URL FOLDER [--md5 HEX] [--bandwidth N] [--store-domain HOST] "
                 "[--join-pause S]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3)
        return usage();
    std::string url = argv[1];
    std::string folder = argv[2];
    std::string md5;
    std::string storeDomain;
    long bandwidth = 0;
    double joinPause = 0;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--md5"))
            md5 = argv[i + 1];
        else if (!std::strcmp(argv[i], "--bandwidth"))
            bandwidth = std::strtol(argv[i + 1], nullptr, 10);
        else if (!std::strcmp(argv[i], "--store-domain"))
            storeDomain = argv[i + 1];
        else if (!std::strcmp(argv[i], "--join-pause"))
            joinPause = std::strtod(argv[i + 1], nullptr);
        else
            return usage();
    }
    Platform::MainQueue::isMainThread();
    std::signal(SIGINT, [](int) { interrupted = 1; });
    std::signal(SIGTERM, [](int) { interrupted = 1; });

    auto &defaults = Platform::UserDefaults::standardUserDefaults();
    if (bandwidth > 0)
        defaults.setVolatileDomain({{Downloads::BandwidthAllocationKey, Platform::Value(bandwidth)}});

    Downloads::DownloadEnvironment environment;
    environment.timings.joinPause = joinPause;
    environment.transport = std::make_shared<Downloads::VDDownloadTransport>(
        std::make_shared<Platform::HttpClient>(), Downloads::VDDownloadRequestSerializer(storeDomain, [](Platform::HttpRequest &request) {
            request.headers.set("User-Agent", "Orvelle (Linux; download tool)");
        }));
    auto driver = std::make_shared<Driver>();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto file =
        Downloads::VDDownloadFile::create(url, folder, md5, "[orvelle-download]", driver, environment);
    file->tryToConnectToFile();
    while (driver->exitCode < 0 && !interrupted)
        g_main_context_iteration(nullptr, TRUE);
    if (interrupted) {
        // Stop where we are: what is on disk stays for the next run.
        file->pause();
        driver->exitCode = 130;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak-rss-kib %ld\n", usage.ru_maxrss);
    std::fflush(stdout);
    std::_Exit(driver->exitCode);
}
