// The display set-up and screenshots of the platform UI tests, shared with this folder.
#include "tests/PlatformUI/GtkTestSupport.cpp"
