/*
 * Checks how drawing in software is chosen over GL: from the renderer's name, from the device
 * files in a folder, from the environment and from what is stored on the display. The tests share
 * process-wide state: the environment variables, and the "gsk-renderer" data on the default
 * display, which outlasts a test. Those that ask about the display therefore clear or set that
 * data first. Then they look at what the choice leaves behind, down to the acceleration policy of
 * a web view.
 */
#include "Platform/UI/SoftwareRendering.hpp"

#include "Platform/Web/WebView.hpp"
#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/EnvironmentOverride.hpp"
#include "tests/support/TemporaryHome.hpp"
#include "tests/support/WebKitEnvironment.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <webkit/webkit.h>

using namespace Platform;

TEST(SoftwareRendering, TellsProcessorRasterizersFromGPUs)
{
    struct Case {
        const char *renderer;
        bool software;
    };
    // The Radeon row names LLVM 15.0.6 just as the llvmpipe row does, so matching on LLVM alone
    // would take a GPU for a processor rasterizer. An empty name does not count as software.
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

TEST(SoftwareRendering, TellsAMachineWithAGPUDeviceFromOneWithout)
{
    namespace fs = std::filesystem;
    struct Case {
        const char *device;
        bool gpu;
    };
    // The devices are empty plain files, so only their names can decide. The by-path row shows
    // that a dri folder alone is not enough: it needs a card or render node inside.
    for (const Case &c : {
             Case{nullptr, false},
             Case{"null", false},
             Case{"dri/by-path", false},
             Case{"dri/renderD128", true},
             Case{"dri/card0", true},
             Case{"nvidia0", true},
         }) {
        const fs::path devices = OrvelleTest::makeTemporaryFolder("devices");
        if (c.device) {
            // For "dri/card0" this makes the dri folder; for "null" the parent is the temporary
            // folder itself.
            fs::create_directories((devices / c.device).parent_path());
            std::ofstream(devices / c.device).close();
        }
        EXPECT_EQ(hasGPUDevice(devices), c.gpu) << (c.device ? c.device : "no device");
        fs::remove_all(devices);
    }
    // A folder that does not exist counts as no GPU.
    EXPECT_FALSE(hasGPUDevice("/nonexistent/devices"));
}

// Without a GPU the display opens without GL and the windows draw in software from the
// start; the programs started afterwards get the toolkit's environment as it was, and the web
// engine's switch that spares its own probe.
TEST(SoftwareRendering, SkipsTheGLProbesOnlyOnAMachineWithoutAGPUAndGivesTheToolkitsEnvironmentBack)
{
    namespace fs = std::filesystem;
    // All three start unset, so the checks do not depend on the environment the tests were started
    // from.
    const OrvelleTest::EnvironmentOverride debug("GDK_DEBUG", nullptr), renderer("GSK_RENDERER", nullptr),
        engine("WEBKIT_DISABLE_DMABUF_RENDERER", nullptr);
    const fs::path withoutGPU = OrvelleTest::makeTemporaryFolder("devices");
    const fs::path withGPU = OrvelleTest::makeTemporaryFolder("devices");
    fs::create_directories(withGPU / "dri");
    std::ofstream(withGPU / "dri/renderD128").close();

    EXPECT_FALSE(skipGLProbeWithoutGPU(withGPU));
    EXPECT_EQ(std::getenv("GDK_DEBUG"), nullptr);
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);

    // A renderer chosen by the user holds back both switches, the web engine's included, even
    // without a GPU.
    setenv("GSK_RENDERER", "gl", 1);
    EXPECT_FALSE(skipGLProbeWithoutGPU(withoutGPU));
    EXPECT_EQ(std::getenv("GDK_DEBUG"), nullptr);
    EXPECT_EQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), nullptr);
    unsetenv("GSK_RENDERER");

    // The user's own toolkit switch holds, the toolkit then probing; the engine still skips its own.
    setenv("GDK_DEBUG", "events", 1);
    // The result speaks for the toolkit's switch only: it is false here although the engine's
    // switch was set.
    EXPECT_FALSE(skipGLProbeWithoutGPU(withoutGPU));
    EXPECT_STREQ(std::getenv("GDK_DEBUG"), "events");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");

    // The user's own switches hold.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "0", 1);
    EXPECT_FALSE(skipGLProbeWithoutGPU(withoutGPU));
    EXPECT_STREQ(std::getenv("GDK_DEBUG"), "events");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "0");
    // Both must be unset again: a value left in GDK_DEBUG would be kept, and the skip below would
    // not be made.
    unsetenv("GDK_DEBUG");
    unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");

    ASSERT_TRUE(skipGLProbeWithoutGPU(withoutGPU));
    EXPECT_STREQ(std::getenv("GDK_DEBUG"), "gl-disable");
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    endGLProbeSkip();
    EXPECT_EQ(std::getenv("GDK_DEBUG"), nullptr);
    EXPECT_STREQ(std::getenv("WEBKIT_DISABLE_DMABUF_RENDERER"), "1");
    // A second end finds nothing left to undo and leaves GDK_DEBUG unset.
    endGLProbeSkip();
    EXPECT_EQ(std::getenv("GDK_DEBUG"), nullptr);

    if (PlatformUITest::haveDisplay()) {
        GdkDisplay *display = Gdk::Display::get_default()->gobj();
        // With nothing stored and GSK_RENDERER unset, the call below makes the choice itself, and
        // drawsInSoftware then reports it.
        g_object_set_data(G_OBJECT(display), "gsk-renderer", nullptr);
        EXPECT_TRUE(preferSoftwareRendererWithoutGPU(display));
        EXPECT_TRUE(drawsInSoftware(display));
    } else {
        EXPECT_FALSE(preferSoftwareRendererWithoutGPU(nullptr));
    }
    fs::remove_all(withoutGPU);
    fs::remove_all(withGPU);
}

TEST(SoftwareRendering, KeepsTheRendererTheUserChose)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    const char *before = std::getenv("GSK_RENDERER");
    // Copied because setenv may invalidate the text getenv returned. The pointer is used
    // afterwards only to tell an unset variable from an empty one.
    const std::string saved = before ? before : "";
    setenv("GSK_RENDERER", "gl", 1);
    GdkDisplay *display = Gdk::Display::get_default()->gobj();
    // The test display's own start made the choice already: this asks afresh.
    g_object_set_data(G_OBJECT(display), "gsk-renderer", nullptr);
    EXPECT_FALSE(preferSoftwareRendererWithoutGPU(display));
    EXPECT_STREQ(std::getenv("GSK_RENDERER"), "gl");
    // Nothing is stored on the display when the user's choice holds, and drawsInSoftware then
    // answers false.
    EXPECT_EQ(g_object_get_data(G_OBJECT(display), "gsk-renderer"), nullptr);
    EXPECT_FALSE(drawsInSoftware(display));
    if (before)
        setenv("GSK_RENDERER", saved.c_str(), 1);
    else
        unsetenv("GSK_RENDERER");
    EXPECT_FALSE(preferSoftwareRendererWithoutGPU(nullptr));
    EXPECT_FALSE(drawsInSoftware(nullptr));
}

// A web view's pages are composited with GL unless the windows draw in software, where the
// compositing would only rasterize each layer a second time on the processor.
TEST(SoftwareRendering, WebViewsComposeWithGLOnlyWhereTheWindowsDoNotDrawInSoftware)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    OrvelleTest::prepareWebKitEnvironment();
    GdkDisplay *display = Gdk::Display::get_default()->gobj();
    // Reads the policy from the view's settings, so no page has to be loaded.
    const auto policyOf = [](Platform::WebView &view) {
        return webkit_settings_get_hardware_acceleration_policy(webkit_web_view_get_settings(view.native()));
    };

    g_object_set_data(G_OBJECT(display), "gsk-renderer", nullptr);
    Platform::WebView onGL;
    EXPECT_NE(policyOf(onGL), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The display owns the stored text and releases it with g_free, so it has to be a heap copy
    // and not the literal.
    g_object_set_data_full(G_OBJECT(display), "gsk-renderer", g_strdup("cairo"), g_free);
    ASSERT_TRUE(drawsInSoftware(display));
    // A second view, made after the change: the test does not ask whether one that already exists
    // follows it.
    Platform::WebView inSoftware;
    EXPECT_EQ(policyOf(inSoftware), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // A view a page opens takes its opener's settings.
    const auto opened = inSoftware.makeRelatedView();
    EXPECT_EQ(policyOf(*opened), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}
