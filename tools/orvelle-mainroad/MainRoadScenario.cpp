#include "tools/orvelle-mainroad/MainRoadScenario.hpp"

#include "Client/Foundation/CStrings.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Platform/System/Task.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinProducts.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace MainRoad {

namespace {

void writeFile(const fs::path &path, const std::string &text, fs::perms perms = fs::perms(0644))
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // permissions change.
    std::ofstream(path) << text;
    fs::permissions(path, perms);
}

} // namespace

Platform::TaskResult makeIsoImage(const fs::path &source, const fs::path &image, const std::string &volumeName)
{
    // Left to the default handling a crash ends xorriso by the signal, which tells it from a
    // failure; its own handler would exit as from one.
    const auto run = [&] {
        // The signal option is xorriso's own and must come before "-as mkisofs", after which
        // arguments are read as mkisofs options.
        return Platform::Task::run("xorriso", {"-signal_handling", "sig_dfl", "-as", "mkisofs", "-R", "-V",
                                               volumeName, "-o", image.string(), source.string()});
    };
    auto result = run();
    // Counting starts at 1 for the run above, so there are at most three runs; an ordinary failure
    // exit is returned at once.
    for (int crashes = 1; result.reason == Platform::TaskResult::Reason::Signal && crashes < 3; ++crashes)
        result = run();
    return result;
}

std::optional<fs::path> makeGameImage(const fs::path &work, const fs::path &gate, Platform::Error *error)
{
    // The image goes beside this folder, not inside it, so xorriso never packs its own output.
    const fs::path source = work / "source";
    const fs::path bundle = source / "Game.app";
    writeFile(bundle / "Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
              "<key>CFBundleExecutable</key><string>MainRoad</string>"
              "<key>CFBundleIdentifier</key><string>com.example.mainroad</string></dict></plist>\n");
    // The file name must match CFBundleExecutable above. 300 sleeps of 0.1 s give the 30 s limit,
    // and both ways out exit with 0. The gate path stands in single quotes, so it must contain
    // none.
    writeFile(bundle / "Contents/MacOS/MainRoad",
              "#!/bin/sh\ni=0\nwhile [ ! -e '" + gate.string() +
                  "' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\nexit 0\n",
              fs::perms(0755));
    // Some bulk, so that the image travels in several chunks.
    std::string filler(600 * 1024, '\0');
    // The bytes are the same on every run: index 1 gives 239, index 512 gives 1.
    for (std::size_t i = 0; i < filler.size(); ++i)
        filler[i] = static_cast<char>((i * 7919) ^ (i >> 9));
    writeFile(bundle / "Contents/Resources/data.bin", filler);

    const fs::path image = work / "MainRoad.dmg";
    const auto result = makeIsoImage(source, image, "MAINROAD");
    if (!result.succeeded()) {
        if (error)
            *error = Platform::Error{"MainRoad", 1, "cannot make the game image: " + result.standardError, {}};
        return std::nullopt;
    }
    return image;
}

std::string md5OfFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    // Empty means unreadable; an empty file still yields a 32-digit digest.
    if (!in)
        return {};
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    Encryption::Digest digest{};
    Encryption::calculateDigest(Encryption::Bytes(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()),
                                digest);
    return Encryption::digestAsString(digest);
}

void offerDemo(OrvelleStandin::StandinDownloads &downloads, OrvelleStandin::XmlRpcEndpoint &endpoint,
               const fs::path &image, const std::string &productID, const std::string &title)
{
    const std::string name = image.filename().string();
    // At 131072 bytes a chunk, the 614400 filler bytes alone span five.
    downloads.addDiskFile(name, image, {std::uint64_t(128) << 10});
    // The store must already be listening, as the address carries its port, and the image must not
    // change after this hash.
    endpoint.offerDownload(productID, {downloads.url(name), md5OfFile(image), title});
    OrvelleStandin::StandinProduct demo;
    demo.productID = productID;
    demo.title = title;
    demo.isDemo = true;
    OrvelleStandin::serveProducts(endpoint, {demo});
}

Platform::WebResponse demoPageResponse(const std::string &storeBase, const std::string &productID,
                                       const std::string &title)
{
    Platform::WebResponse response;
    // The base must end in a slash.
    response.url = storeBase + "demo/?pid=" + productID;
    response.statusCode = 200;
    response.mimeType = "application/octet-stream";
    response.headers = {{"X-OVLCLIENT-ACTION", "downloadfile"},
                        {"X-OVLCLIENT-PID", productID},
                        {"X-OVLCLIENT-TITLE64", CStrings::base64StringWithString(title).value_or("")},
                        {"X-OVLCLIENT-TYPE", "demo"},
                        {"X-OVLCLIENT-CPUREQ", "intel"},
                        {"X-OVLCLIENT-CPUARCH", "0"},
                        {"X-OVLCLIENT-DEMOISFULL", "0"},
                        {"X-OVLCLIENT-UID", ""}};
    return response;
}

} // namespace MainRoad
