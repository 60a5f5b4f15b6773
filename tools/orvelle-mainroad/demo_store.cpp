// orvelle-demo-store: the stand-in store with the whole catalogue for the demo: the home
// page, a demo game ("Main Road", made at start as a disk image), sign-in and sign-out, the
// launch answer, the whitelist and an update feed that names this build, so the client finds
// itself up to date. With the build's update folder (where the build keeps the signing key
// its bundle trusts) the feed's archive is signed with that key. Prints its base URL on the
// first line of standard output, then serves until SIGINT or SIGTERM.
//   orvelle-demo-store [--port N] [--update-folder FOLDER]

#include "tools/orvelle-mainroad/MainRoadScenario.hpp"
#include "tools/standin-store/StandinCatalogue.hpp"
#include "tools/standin-store/StandinDownloads.hpp"
#include "tools/standin-store/StandinPopUps.hpp"
#include "tools/standin-store/StandinServe.hpp"
#include "tools/standin-store/StandinStore.hpp"
#include "tools/standin-store/StandinUpdates.hpp"
#include "tools/standin-store/XmlRpcEndpoint.hpp"
#include "Platform/System/Ed25519.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

// This build as an update archive: its bundle's Info.plist, gzip-compressed tar.
std::string thisBuildArchive(const std::string &version)
{
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>" ORVELLE_CLIENT_BUNDLE_ID "</string>"
        "<key>CFBundleVersion</key><string>" +
        version + "</string><key>CFBundleShortVersionString</key><string>" + version +
        "</string><key>CFBundleExecutable</key><string>orvelle</string></dict></plist>\n";
    std::string bytes(1 << 14, '\0');
    std::size_t used = 0;
    struct archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    struct archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "Orvelle.app/Contents/Info.plist");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(plist.size()));
    archive_write_header(writer, entry);
    archive_write_data(writer, plist.data(), plist.size());
    archive_entry_free(entry);
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);
    return bytes;
}

// The feed offers this build, so that Check for Updates answers "up to date"; signed with the
// build's demo key when the update folder holds it.
bool offerThisBuild(OrvelleStandin::StandinUpdates &updates, const std::string &updateFolder)
{
    OrvelleStandin::StandinUpdateItem item;
    item.version = item.shortVersion = ORVELLE_VERSION_STRING;
    item.fileName = "Orvelle-" + item.version + ".tar.gz";
    const std::string archive = thisBuildArchive(item.version);
    item.length = archive.size();
    if (!updateFolder.empty()) {
        std::ifstream in(std::filesystem::path(updateFolder) / "signing" / "private.key", std::ios::binary);
        const std::string key((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto signature = key.empty() ? std::nullopt : Platform::Ed25519::sign(archive, key);
        if (!signature)
            return false;
        item.edSignature = *signature;
    }
    updates.setFile(item.fileName, archive);
    updates.setItems({item});
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    long port = 0;
    std::string updateFolder;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--port" && i + 1 < argc) {
            port = std::strtol(argv[++i], nullptr, 10);
        } else if (std::string(argv[i]) == "--update-folder" && i + 1 < argc) {
            updateFolder = argv[++i];
        } else {
            std::fprintf(stderr, "usage: orvelle-demo-store [--port N] [--update-folder FOLDER]\n");
            return 2;
        }
    }
    OrvelleStandin::blockStopSignals();

    char pattern[] = "/tmp/orvelle-demo-store-XXXXXX";
    const char *work = mkdtemp(pattern);
    if (!work) {
        std::perror("orvelle-demo-store");
        return 1;
    }
    // The game plays until this file appears (or for at most 30 s).
    const std::filesystem::path gate = std::filesystem::path(work) / "quit-game";

    OrvelleStandin::StandinStore store;
    OrvelleStandin::XmlRpcEndpoint xmlrpc(store);
    OrvelleStandin::StandinDownloads downloads(store);
    OrvelleStandin::StandinCatalogue catalogue(store, xmlrpc);
    OrvelleStandin::StandinPopUps popups(store);
    OrvelleStandin::StandinUpdates updates(store);
    if (!offerThisBuild(updates, updateFolder)) {
        std::fprintf(stderr, "orvelle-demo-store: the update folder holds no signing key\n");
        return 1;
    }
    Platform::Error error;
    const auto image = MainRoad::makeGameImage(std::filesystem::path(work) / "image", gate, &error);
    if (!image) {
        std::fprintf(stderr, "orvelle-demo-store: %s\n", error.message.c_str());
        return 1;
    }
    catalogue.addProduct({"3001", "Main Road"});
    const auto cleanUp = [&] {
        std::error_code ignored;
        std::filesystem::remove_all(work, ignored);
    };
    // The offer's download address names the port, known once the store listens.
    const auto offer = [&] { MainRoad::offerDemo(downloads, xmlrpc, *image, "3001", "Main Road"); };
    return OrvelleStandin::serveUntilStopped(store, static_cast<std::uint16_t>(port), "orvelle-demo-store",
                                             cleanUp, offer);
}
