// The feedback report's answers: its address, the library's archives it carries, and where
// it may go.

#include "Client/Foundation/ContainerPassphrases.hpp"
#include "Client/Foundation/Encryption.hpp"
#include "Client/Games/VDGame.hpp"
#include "Client/MainWindow/VDFeedbackReportAnswers.hpp"
#include "Client/MainWindow/VDFeedbackWindow.hpp"
#include "Platform/System/Ed25519.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace VDFeedbackReportAnswers;

// For the app form the version picks the ending: 2.7.53 gives OrvelleCore7 and 2.6.10 gives
// OrvelleCore6. Version 7.1 also gives OrvelleCore6, so a leading 7 is not what counts.
// Translation feedback gets the same address for both versions.
TEST(FeedbackReportTest, TargetAddressBySuffix)
{
    const struct {
        bool translation;
        const char *version;
        const char *expected;
    } cases[] = {
        {false, "2.7.53", "https://store.example/feedback/OrvelleCore7"},
        {false, "2.6.10", "https://store.example/feedback/OrvelleCore6"},
        {false, "7.1", "https://store.example/feedback/OrvelleCore6"},
        {true, "2.7.53", "https://store.example/feedback/OrvelleCore6Translation"},
        {true, "2.6.10", "https://store.example/feedback/OrvelleCore6Translation"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(targetURL("https://store.example/feedback/", c.translation, c.version), c.expected)
            << c.version << " " << c.translation;
}

// The report carries the user's archives, so plain http is accepted only for this machine, while
// https may go to another host.
TEST(FeedbackReportTest, ArchivesLeaveOnlyOverHttpsOrToThisMachine)
{
    const struct {
        const char *url;
        bool acceptable;
    } cases[] = {
        {"https://store.example/feedback/OrvelleCore7", true},
        {"http://127.0.0.1:8080/feedback/OrvelleCore7", true},
        {"http://localhost/feedback/", true},
        {"http://[::1]:9/feedback/", true},
        {"http://store.example/feedback/OrvelleCore7", false},
        {"http://127.0.0.1.example.com/feedback/", false},
        {"http://127.1/feedback/", false},
        {"http://127.0.0.2/feedback/", true},
        {"https://user@store.example/feedback/", false},
        {"ftp://store.example/feedback/", false},
        {"feedback/OrvelleCore7", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(isAcceptableTarget(c.url), c.acceptable) << c.url;
}

// Each test gets its own folder, made before it and removed with its contents afterwards, so files
// of one test never show up in the next.
class GamesPlistTest : public testing::Test {
  protected:
    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    // A game archive as the library writes it: the payload in the passphrase's container.
    void writeArchive(const std::string &name, const std::string &payload)
    {
        // Sealed under the same key name the library uses for its archives, so the real
        // VDGame::decryptedDataFromArchive can open the file in the tests.
        const auto sealed = Encryption::encryptDataWithKey(
            Encryption::Bytes(reinterpret_cast<const std::uint8_t *>(payload.data()), payload.size()),
            ContainerPassphrases::passphraseForKey(ContainerPassphrases::gameArchiveKey));
        ASSERT_TRUE(sealed);
        // The stream is a temporary and closes at the end of this statement, so the file is
        // complete before gamesPlist reads it.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char *>(sealed->data()),
                   static_cast<std::streamsize>(sealed->size()));
    }
    void writeFile(const std::string &name, const std::string &text) { std::ofstream(folder / name) << text; }

    // Each block after its two line feeds, gunzipped again.
    static std::vector<std::string> blocks(const std::string &plist)
    {
        std::vector<std::string> found;
        std::size_t at = 0;
        // For "\n\nAAA\n\nBBB" the first round reads from 2 to 5 and the second from 7 to the end.
        // The last block has no line feeds after it, so end is npos and substr takes the rest.
        while ((at = plist.find("\n\n", at)) != std::string::npos) {
            at += 2;
            const std::size_t end = plist.find("\n\n", at);
            const auto packed = Platform::Ed25519::base64Decode(plist.substr(at, end - at));
            if (!packed) {
                // Undecodable blocks leave a marker in the list, so the comparison fails with a
                // readable reason and the count of blocks still holds.
                found.push_back("(not base64)");
                continue;
            }
            const auto bytes = Encryption::gzipInflate(
                Encryption::Bytes(reinterpret_cast<const std::uint8_t *>(packed->data()), packed->size()));
            found.push_back(bytes ? std::string(bytes->begin(), bytes->end()) : "(not gzip)");
        }
        return found;
    }

    // The process ID keeps test programs that run at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("orvelle-feedback-" + std::to_string(getpid()));
};

TEST_F(GamesPlistTest, TwoArchivesGiveTwoBlocksAndOtherFilesNone)
{
    // Written in reverse order of name, so the expected result, a before b, shows that the blocks
    // are sorted by name and not by time of writing.
    writeArchive("b.ovlgame", "second archive");
    writeArchive("a.ovlgame", "first archive");
    writeFile("notes.txt", "not an archive");
    // It has the right ending but cannot be decrypted, so it must be left out without spoiling the
    // blocks of the others.
    writeFile("broken.ovlgame", "not a container either");
    writeFile(".hidden.ovlgame", "hidden");
    const std::string plist = gamesPlist(folder, &VDGame::decryptedDataFromArchive);
    EXPECT_EQ(plist.find("(null)"), std::string::npos);
    EXPECT_EQ(plist.rfind("\n\n", 0), 0u) << "each block follows two line feeds";
    EXPECT_EQ(blocks(plist), (std::vector<std::string>{"first archive", "second archive"}));
}

// A folder that does not exist is treated like an empty one: the answer is empty text and nothing
// is thrown.
TEST_F(GamesPlistTest, EmptyOrMissingFolderGivesNothing)
{
    EXPECT_EQ(gamesPlist(folder, &VDGame::decryptedDataFromArchive), "");
    EXPECT_EQ(gamesPlist(folder / "missing", &VDGame::decryptedDataFromArchive), "");
}

TEST(FeedbackFormTest, BodyEscapesEveryField)
{
    // The extra field is escaped like the message: its line feeds become %0A, and the base64
    // characters +, / and = become %2B, %2F and %3D. Left bare, the + would arrive as a space and
    // damage the archive.
    EXPECT_EQ(VDFeedbackWindow::formBody(false, "Rock & Roll = C++;", {{"Games_plist", "\n\nab+/="}}),
              "type=app&message=Rock%20%26%20Roll%20%3D%20C%2B%2B%3B&Games_plist=%0A%0Aab%2B%2F%3D");
    // An empty message still sends its field, and without extra fields nothing follows it.
    EXPECT_EQ(VDFeedbackWindow::formBody(true, "", {}), "type=translation&message=");
}

} // namespace
