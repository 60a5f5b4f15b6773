#include "Client/App/VDCrashReporting.hpp"
#include "Client/App/VDRegisteredDefaults.hpp"
#include "Client/App/VDServiceWiring.hpp"
#include "Client/Foundation/VDLog.hpp"
#include "Client/Server/VDEndpoints.hpp"
#include "Platform/Storage/UserDefaults.hpp"
#include "Platform/System/CrashReportSender.hpp"
#include "tools/standin-store/StandinCrashReports.hpp"

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> reports()
{
    std::vector<fs::path> found;
    std::error_code error;
    // With an error code, a missing folder gives an empty range and no exception, so it counts as
    // no reports. The order of the entries is unspecified.
    for (const auto &entry : fs::directory_iterator(VDCrashReportFolder(), error))
        found.push_back(entry.path());
    return found;
}

std::string contents(const fs::path &path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// What the child does before it dies: the launch steps, a breadcrumb, a signed-in user.
void startReportingAndLog()
{
    VDRegisteredDefaults::initPreferences();
    VDInitCrashReporting();
    VDLog(VDLogLevelInfo, "about to fail on purpose");
    // As the account toolbar's user manager reports a sign-in: the name comes base64-encoded.
    VDWiredUserManagerConfiguration().setCrashReportUser(std::string("player-7"), std::string("QW5u"));
}

// A store into the unmapped first page; not through a null pointer, which the undefined
// behaviour checks of a sanitized build would stop before the signal is raised.
[[gnu::noinline]] void faultOnNull()
{
    // The address lies in the first page. The outer volatile makes the compiler read the pointer
    // back and not reason about the constant, and the inner one keeps the store from being
    // dropped. Without inlining, the fault lies in this function's own code, which
    // crashReportHasFrameIn looks for.
    volatile int *volatile nowhere = reinterpret_cast<volatile int *>(std::uintptr_t{64});
    *nowhere = 1;
}

// Whether a backtrace line ("  #3 0x<address> ...") has an address inside the function's first
// bytes. The children are forks: their code lies where this process's does.
bool crashReportHasFrameIn(const std::string &text, void (*function)())
{
    const auto start = reinterpret_cast<std::uintptr_t>(function);
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        // In "  #3 0x1f40 prog+0x40" the first " 0x" is at index 4, so the digits start at 7 and
        // stoull stops at the space after 1f40. Lines without the frame prefix or an address are
        // skipped.
        const auto at = line.find(" 0x");
        if (line.rfind("  #", 0) != 0 || at == std::string::npos)
            continue;
        const auto address = std::stoull(line.substr(at + 3), nullptr, 16);
        // The recorded address is that of an instruction some way past the entry, so a range is
        // tested and not equality. This suits only functions whose fault lies within 256 bytes of
        // their start.
        if (address >= start && address < start + 256)
            return true;
    }
    return false;
}

// Cleans up before each test and not after it, so that leftovers of an interrupted run do no harm
// either.
class CrashReportTest : public testing::Test {
  protected:
    void SetUp() override
    {
        std::error_code error;
        fs::remove_all(VDCrashReportFolder(), error);
        Platform::UserDefaults::standardUserDefaults().removeObjectForKey(VDAutoSendFeedbackReportKey);
    }
};

} // namespace

TEST(CrashReleaseName, FollowsTheVersion)
{
    // The second number is followed by the third, padded to three digits: 7 and 53 give 7053, 10
    // and 5 give 10005. Absent parts count as zero, giving 0 and 000. The first number plays no
    // part.
    EXPECT_EQ(VDCrashReleaseName("2.7.53"), "App Build 7053");
    EXPECT_EQ(VDCrashReleaseName("3.10.5"), "App Build 10005");
    EXPECT_EQ(VDCrashReleaseName("3"), "App Build 0000");
}

TEST(CrashReportUser, OnlyWithAnIdentityAndNothingPersonalByDefault)
{
    // Without an id there is no line at all, even when user and name are known. An empty name
    // reads the same as an absent one.
    EXPECT_EQ(VDCrashReportUserLine("", std::string("u"), std::string("n")), std::nullopt);
    EXPECT_EQ(VDCrashReportUserLine("GUID", std::nullopt, std::nullopt),
              "id=GUID username=not logged in name=not logged in");
    EXPECT_EQ(VDCrashReportUserLine("GUID", std::string("u1"), std::string("")),
              "id=GUID username=u1 name=not logged in");
    EXPECT_EQ(VDCrashReportUserLine("GUID", std::string("u1"), std::string("Ann")),
              "id=GUID username=u1 name=Ann");
}

TEST_F(CrashReportTest, FatalSignalsLeaveAPrivateReportWithBacktraceAndBreadcrumbs)
{
    // KilledBySignal also requires that reporting does not swallow the signal: after writing its
    // report the child must still die by it. The empty pattern accepts any error output.
    EXPECT_EXIT(
        {
            startReportingAndLog();
            faultOnNull();
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_EXIT(
        {
            startReportingAndLog();
            std::abort();
        },
        testing::KilledBySignal(SIGABRT), "");

    const auto found = reports();
    // One report for each child, so the second must not overwrite the first.
    ASSERT_EQ(found.size(), 2u);
    std::string all;
    for (const auto &report : found) {
        struct stat info {};
        ASSERT_EQ(stat(report.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << report;
        const auto text = contents(report);
        // The folder's order does not tell which report belongs to which signal, so the checks
        // that differ between the two run on the joined text.
        all += text;
        EXPECT_NE(text.find("release: App Build 7053\n"), std::string::npos) << text;
        EXPECT_NE(text.find("is_admin: "), std::string::npos);
        EXPECT_NE(text.find("user: id="), std::string::npos);
        // The name was handed over in base64 and must appear decoded.
        EXPECT_NE(text.find("username=player-7 name=Ann\n"), std::string::npos);
        EXPECT_NE(text.find("about to fail on purpose"), std::string::npos);
        EXPECT_NE(text.find("  #0 0x"), std::string::npos) << text;
        // The value of HOME stands for the whole environment here; a path below the home folder
        // would fail this check too.
        EXPECT_EQ(text.find(std::getenv("HOME")), std::string::npos) << "no environment in reports";
    }
    EXPECT_NE(all.find("signal: 11 (SIGSEGV)"), std::string::npos);
    EXPECT_NE(all.find("signal: 6 (SIGABRT)"), std::string::npos);
    // The faulting frame is found, and named by its program and offset.
    EXPECT_TRUE(crashReportHasFrameIn(all, faultOnNull)) << all;
    EXPECT_NE(all.find(std::string(" ") + program_invocation_short_name + "+0x"), std::string::npos) << all;
}

TEST_F(CrashReportTest, NoReportWhenAutomaticSendingIsOff)
{
    // Set in the parent before the fork, so the child starts with a copy of the setting.
    Platform::UserDefaults::standardUserDefaults().setBool(false, VDAutoSendFeedbackReportKey);
    EXPECT_EXIT(
        {
            // The system's own handling, also where a sanitizer would catch the fault first.
            std::signal(SIGSEGV, SIG_DFL);
            startReportingAndLog();
            faultOnNull();
        },
        testing::KilledBySignal(SIGSEGV), "");
    EXPECT_TRUE(reports().empty());
}

TEST_F(CrashReportTest, NextStartSendsReportsAndDeletesOnlyThoseTheStoreTook)
{
    EXPECT_EXIT(
        {
            startReportingAndLog();
            faultOnNull();
        },
        testing::KilledBySignal(SIGSEGV), "");
    ASSERT_EQ(reports().size(), 1u);
    // Kept now because a successful send deletes the file; it is compared later with what the
    // store received.
    const auto written = contents(reports().front());

    OrvelleStandin::StandinStore store;
    OrvelleStandin::StandinCrashReports endpoint(store);
    ASSERT_TRUE(store.start());
    // The report address is built from this setting, so the store has to be started and its
    // address set before VDEndpoints::build runs.
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain(
        {{VDEndpoints::StoreBaseURLKey, Platform::Value(store.baseURL())}});
    VDEndpoints::build();
    EXPECT_EQ(VDCrashReportAddress(), store.url(OrvelleStandin::StandinCrashReports::path));

    Platform::HttpClient client;
    // Sending blocks, so it runs off the main thread as at start-up.
    auto send = [&] {
        // Waiting on get makes each send complete before the lambda returns, so the outcome and
        // the folder can be checked straight after it.
        return std::async(std::launch::async,
                          [&] {
                              return Platform::CrashReportSender::sendPending(
                                  VDCrashReportFolder(), VDCrashReportAddress(), "k", client);
                          })
            .get();
    };
    // A server error must leave the report in place, which is what lets the second send deliver
    // the same file.
    endpoint.setStatus(500);
    auto outcome = send();
    EXPECT_EQ(outcome.kept, 1u);
    EXPECT_EQ(reports().size(), 1u);

    endpoint.setStatus(200);
    outcome = send();
    EXPECT_EQ(outcome.sent, 1u);
    EXPECT_TRUE(reports().empty());
    ASSERT_EQ(endpoint.accepted().size(), 1u);
    EXPECT_EQ(endpoint.accepted().front(), written);
    EXPECT_EQ(store.requestsTo(OrvelleStandin::StandinCrashReports::path).back().header("X-OVL-Crash-Key"),
              "k");
    Platform::UserDefaults::standardUserDefaults().setVolatileDomain({});
}
