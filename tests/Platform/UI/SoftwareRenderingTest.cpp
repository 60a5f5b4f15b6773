#include "Platform/UI/SoftwareRendering.hpp"

#include "tests/WindowDriver/GtkTestSupport.hpp"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

using namespace Platform;

TEST(SoftwareRendering, TellsProcessorRasterizersFromGPUs)
{
    struct Case {
        const char *renderer;
        bool software;
    };
    for (const Case &c : {
             Case{"llvmpipe (LLVM 15.0.6, 256 bits)", true},
             Case{"softpipe", true},
             Case{"Mesa DRI swrast", true},
             Case{"Software Rasterizer", true},
             Case{"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
             Case{"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
             Case{"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
             Case{"", false},
         })
        EXPECT_EQ(isSoftwareGLRenderer(c.renderer), c.software) << c.renderer;
}

TEST(SoftwareRendering, KeepsTheRendererTheUserChose)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    const char *before = std::getenv("GSK_RENDERER");
    const std::string saved = before ? before : "";
    setenv("GSK_RENDERER", "gl", 1);
    GdkDisplay *display = Gdk::Display::get_default()->gobj();
    EXPECT_FALSE(preferSoftwareRendererWithoutGPU(display));
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "gl");
    EXPECT_EQ(g_object_get_data(G_OBJECT(display), "gsk-renderer"), nullptr);
    if (before)
        setenv("GSK_RENDERER", saved.c_str(), 1);
    else
        unsetenv("GSK_RENDERER");
    EXPECT_FALSE(preferSoftwareRendererWithoutGPU(nullptr));
}
