// The screenshot helpers of the platform UI tests serve this folder's windows as well.
#include "tests/PlatformUI/GtkTestSupport.cpp"
