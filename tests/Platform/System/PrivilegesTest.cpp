/*
 * Runs Privileges against a shell script in place of pkexec and checks what reaches the script and
 * how its end is reported. One script records its arguments and executes them, others fail in set
 * ways, and the last leaves a mark if it is started at all.
 */
#include "Platform/System/Privileges.hpp"

#include "tests/Platform/System/Files.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gtest/gtest.h>

using namespace Platform;
using OrvelleTest::readFile;
using OrvelleTest::writeFile;
namespace fs = std::filesystem;

namespace {

// Test machines have no polkit; a stand-in pkexec with pkexec's exit statuses takes its place.
fs::path fakePkexec(const fs::path &folder, const std::string &body)
{
    const fs::path script = folder / "pkexec";
    writeFile(script, "#!/bin/sh\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return script;
}

} // namespace

TEST(Privileges, PassesArgumentsAsAVectorWithDashDashBeforePaths)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("priv");
    const fs::path record = folder / "argv";
    // The script writes each argument on a line of its own and then becomes the command it was
    // given, so the record shows the vector and the new file shows that the command ran.
    const Privileges privileges(
        fakePkexec(folder, "printf '%s\\n' \"$@\" > '" + record.string() + "'\nexec \"$@\""));
    // A shell parsing this text would run the substitution and split at the semicolon; kept as one
    // argument it is merely an odd file name.
    const std::string tricky = (folder / "-rf $(touch pwned); x").string();

    Error error;
    ASSERT_TRUE(privileges.runAndWait("/usr/bin/touch", {"-m"}, {tricky}, &error)) << error.message;
    EXPECT_EQ(readFile(record), "/usr/bin/touch\n-m\n--\n" + tricky + "\n");
    EXPECT_TRUE(fs::exists(tricky));
    EXPECT_FALSE(fs::exists(folder / "pwned"));
    EXPECT_FALSE(fs::exists("pwned"));
}

TEST(Privileges, FailuresBecomeClearErrors)
{
    const fs::path folder = OrvelleTest::makeTemporaryFolder("priv");
    // Status 127 is expected as NoAgent and 126 as NotAuthorized, while 3 counts as the program's
    // own. The message need only contain inMessage.
    const struct {
        std::string script;
        Privileges::Code code;
        std::string inMessage;
    } cases[] = {
        {"echo 'Error executing command as another user: No authentication agent found.' >&2; exit 127",
         Privileges::NoAgent, "No authentication agent found."},
        {"echo 'Error executing command as another user: Not authorized' >&2; exit 126",
         Privileges::NotAuthorized, "Not authorized"},
        {"exit 3", Privileges::ProgramFailed, "exit status 3"},
        {"kill -TERM $$", Privileges::ProgramSignalled, "signal 15"},
        // A pkexec that would prompt on standard input finds it closed instead of waiting.
        {"read answer; exit 127", Privileges::NoAgent, "/bin/true"},
    };
    for (const auto &c : cases) {
        const Privileges privileges(fakePkexec(folder, c.script));
        Error error;
        EXPECT_FALSE(privileges.runAndWait("/bin/true", {}, {"/tmp/x"}, &error)) << c.script;
        EXPECT_EQ(error.domain, Privileges::domain);
        EXPECT_EQ(error.code, c.code) << c.script;
        EXPECT_NE(error.message.find(c.inMessage), std::string::npos) << error.message;
    }
}

TEST(Privileges, RefusesBadInputAndMissingPkexec)
{
    Error error;
    EXPECT_FALSE(Privileges("/nonexistent/pkexec").runAndWait("/bin/true", {}, {}, &error));
    EXPECT_EQ(error.code, Privileges::Unavailable);

    const fs::path folder = OrvelleTest::makeTemporaryFolder("priv");
    const Privileges privileges(fakePkexec(folder, "touch '" + (folder / "ran").string() + "'"));
    // A relative program, an empty one, an empty path and a path with a NUL inside. The explicit
    // length 3 keeps the string from ending at the NUL.
    const struct {
        std::string program;
        std::vector<std::string> paths;
    } refused[] = {{"true", {}}, {"", {}}, {"/bin/true", {""}}, {"/bin/true", {std::string("a\0b", 3)}}};
    for (const auto &r : refused) {
        // Cleared so that the code left by the row before cannot satisfy this one.
        error = {};
        EXPECT_FALSE(privileges.runAndWait(r.program, {}, r.paths, &error));
        EXPECT_EQ(error.code, Privileges::InvalidArgument);
    }
    // The script would have made this file, so the refusals came before pkexec was started.
    EXPECT_FALSE(fs::exists(folder / "ran"));
}
