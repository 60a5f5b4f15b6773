// orvelle-sign-update: makes the stand-in store's signed update at build time.
//   orvelle-sign-update FOLDER INFO_PLIST
// Keeps a signing key pair in FOLDER/signing (made once; the private key stays there and
// never enters a bundle), writes the public key into the bundle's INFO_PLIST, and builds
// FOLDER/Orvelle-<next>.tar.gz, the next version of the application whose executable only
// records its arguments, with its signature in FOLDER/Orvelle-<next>.tar.gz.sig.

#include "Platform/Storage/PropertyList.hpp"
#include "Platform/System/Ed25519.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fs = std::filesystem;

namespace {

// Returns the exit status, so that main can report and leave in one statement.
int fail(const std::string &message)
{
    std::fprintf(stderr, "orvelle-sign-update: %s\n", message.c_str());
    return 1;
}

// A missing file reads as empty text, the same as an empty one.
std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes only when the content differs, so the build sees no change otherwise.
void writeText(const fs::path &path, const std::string &text)
{
    // The existence test matters for empty text: a missing file also reads as empty and would
    // otherwise never be created.
    if (fs::exists(path) && readText(path) == text)
        return;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Adds one to the part after the last dot: "1.4.9" gives "1.4.10", and "7" without a dot gives
// "8". std::stol throws if that part does not begin with a number.
std::string nextVersion(const std::string &version)
{
    const auto dot = version.rfind('.');
    const std::string head = dot == std::string::npos ? "" : version.substr(0, dot + 1);
    const std::string last = dot == std::string::npos ? version : version.substr(dot + 1);
    return head + std::to_string(std::stol(last) + 1);
}

void addEntry(struct archive *writer, const std::string &path, const std::string &content, unsigned mode,
              bool folder)
{
    struct archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, path.c_str());
    archive_entry_set_filetype(entry, folder ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(entry, mode);
    // The size goes into the header ahead of the data, so it must equal the number of bytes
    // written below; a folder has none.
    archive_entry_set_size(entry, folder ? 0 : static_cast<la_int64_t>(content.size()));
    archive_entry_set_mtime(entry, 1'700'000'000, 0); // the same bytes at every build
    archive_write_header(writer, entry);
    if (!folder)
        archive_write_data(writer, content.data(), content.size());
    archive_entry_free(entry);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3)
        return fail("usage: orvelle-sign-update FOLDER INFO_PLIST");
    const fs::path folder = argv[1], infoPlist = argv[2];
    const fs::path signing = folder / "signing";
    fs::create_directories(signing);
    // Narrowed to the owner before the private key is written into it.
    fs::permissions(signing, fs::perms::owner_all);
    // The private key file alone decides whether a pair exists. Deleting it makes a new pair on
    // the next run, and the new public key then replaces the one in the bundle below.
    if (!fs::exists(signing / "private.key")) {
        const auto keys = Platform::Ed25519::generateKeyPair();
        if (!keys)
            return fail("cannot make a key pair");
        writeText(signing / "private.key", keys->privateKeyBase64);
        writeText(signing / "public.key", keys->publicKeyBase64);
    }
    // Read back from the files even when just made, so first and later runs go on with the same
    // text.
    const std::string privateKey = readText(signing / "private.key");
    const std::string publicKey = readText(signing / "public.key");

    auto info = Platform::PropertyList::readFile(infoPlist);
    if (!info || !info.value().dictionary())
        return fail("cannot read " + infoPlist.string());
    Platform::Dictionary dictionary = *info.value().dictionary();
    const std::string version = dictionary["CFBundleVersion"].stringValue();
    const std::string identifier = dictionary["CFBundleIdentifier"].stringValue();
    // Written only when the key differs, so a repeated build leaves the bundle's file untouched.
    // The whole dictionary is written back, with its other entries kept.
    if (dictionary["OUPublicEDKey"].stringValue() != publicKey) {
        dictionary["OUPublicEDKey"] = Platform::Value(publicKey);
        if (!Platform::PropertyList::writeFile(infoPlist, Platform::Value(dictionary)))
            return fail("cannot write " + infoPlist.string());
    }

    const std::string next = nextVersion(version);
    const std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
        "<key>CFBundleIdentifier</key><string>" +
        identifier + "</string><key>CFBundleVersion</key><string>" + next +
        "</string><key>CFBundleShortVersionString</key><string>" + next +
        "</string><key>CFBundleExecutable</key><string>orvelle</string></dict></plist>\n";
    // The next version only records how it was started, in its home folder.
    const std::string executable =
        "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$HOME/orvelle-relaunched-arguments\"\n";

    // libarchive writes straight into this buffer and keeps its address, so it must not be resized
    // before the writer is closed. The finished archive has to fit into its 64 KiB.
    std::string bytes(1 << 16, '\0');
    std::size_t used = 0;
    struct archive *writer = archive_write_new();
    archive_write_set_format_pax_restricted(writer);
    archive_write_add_filter_gzip(writer);
    // A null value turns the option off, leaving the build time out of the gzip header. Together
    // with the fixed entry times this gives the same bytes for the same version, hence the same
    // Ed25519 signature, and writeText leaves the files alone.
    archive_write_set_filter_option(writer, "gzip", "timestamp", nullptr);
    archive_write_open_memory(writer, bytes.data(), bytes.size(), &used);
    addEntry(writer, "Orvelle.app", "", 0755, true);
    addEntry(writer, "Orvelle.app/Contents", "", 0755, true);
    addEntry(writer, "Orvelle.app/Contents/MacOS", "", 0755, true);
    addEntry(writer, "Orvelle.app/Contents/Info.plist", plist, 0644, false);
    addEntry(writer, "Orvelle.app/Contents/MacOS/orvelle", executable, 0755, false);
    // Closing flushes the compressor and the end of the archive, so the count in used is final
    // only after this.
    archive_write_close(writer);
    archive_write_free(writer);
    bytes.resize(used);

    // Signs the compressed bytes exactly as they are written to the file, so repacking the archive
    // would void the signature.
    const auto signature = Platform::Ed25519::sign(bytes, privateKey);
    if (!signature)
        return fail("cannot sign the update");
    const fs::path archive = folder / ("Orvelle-" + next + ".tar.gz");
    writeText(archive, bytes);
    writeText(archive.string() + ".sig", *signature);
    // Written last, so the version never names an archive not yet written. It has no line end,
    // because StandinUpdates::offerFolder puts the whole text into the archive's file name.
    writeText(folder / "version", next);
    return 0;
}
