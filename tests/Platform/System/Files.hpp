/*
 * Writes and reads whole files as raw bytes, and builds the small part of an application bundle
 * that holds its identifier. The bundle helper builds on the property-list helper, and that one on
 * the file writer, so missing folders are made along the way.
 */
#pragma once
// Small file helpers for the system-service tests.

#include <filesystem>
#include <fstream>
#include <string>

namespace OrvelleTest {

// Makes the parent folders, and gives the file the mode.
inline std::filesystem::path writeFile(const std::filesystem::path &path, const std::string &contents,
                                       std::filesystem::perms mode = std::filesystem::perms(0644))
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
    // The temporary stream closed at the end of the statement above, so even a read-only mode
    // comes after the contents are written. Setting it explicitly also overrides the umask.
    std::filesystem::permissions(path, mode);
    return path;
}

// A file that cannot be opened reads as an empty string, so callers may poll for one that does not
// exist yet.
inline std::string readFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The body goes in unescaped, so it must already be well-formed key and value elements.
inline void writeInfoPlist(const std::filesystem::path &bundle, const std::string &dictionaryBody)
{
    writeFile(bundle / "Contents/Info.plist", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                                              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                                              "<plist version=\"1.0\"><dict>" +
                                                  dictionaryBody + "</dict></plist>\n");
}

inline void writeBundle(const std::filesystem::path &bundle, const std::string &identifier)
{
    writeInfoPlist(bundle, "<key>CFBundleIdentifier</key><string>" + identifier + "</string>");
}

} // namespace OrvelleTest
