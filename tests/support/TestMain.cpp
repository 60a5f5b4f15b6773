// Test entry point: every test process runs in a fresh temporary home, so every path the
// code derives from $HOME and the XDG variables stays inside it.

#include "tests/support/TemporaryHome.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testing::InitGoogleMock(&argc, argv);
    OrvelleTest::TemporaryHome home;
    return RUN_ALL_TESTS();
}
