// Test entry point: every test process runs in a fresh temporary home, so every path the
// code derives from $HOME and the XDG variables stays inside it.

#include "Platform/UI/IconDrawer.hpp"
#include "tests/support/ForkServer.hpp"
#include "tests/support/TemporaryHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
// The toolkit and its libraries keep their allocations until exit on purpose; leak reports of
// theirs would fail every test process, so the sanitized suite looks for memory errors only.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=0:detect_stack_use_after_return=0";
}
extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1:suppressions=" ORVELLE_UBSAN_SUPPRESSIONS;
}
#endif

int main(int argc, char **argv)
{
    // The tests run the build tree's bundle's programs.
    Platform::IconDrawer::setProgramPath(ORVELLE_BUILD_APP_DIR "/Contents/MacOS/orvelle-draw-icon");
    OrvelleTest::serveForkedRunsIfAsked(argc, argv);
    testing::InitGoogleMock(&argc, argv);
    OrvelleTest::TemporaryHome home;
    return RUN_ALL_TESTS();
}
