// The screenshot helpers of the platform UI tests, built into this test program too.
#include "tests/PlatformUI/GtkTestSupport.cpp"
