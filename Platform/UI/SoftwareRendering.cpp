#include "Platform/UI/SoftwareRendering.hpp"

#include <cstdlib>
#include <dlfcn.h>
#include <gdk/gdk.h>
#include <initializer_list>
#include <string>
#include <system_error>
#include <utility>

namespace Platform {

namespace {

constexpr unsigned kGLRenderer = 0x1F01; // GL_RENDERER
// The display's data the toolkit reads for the renderer of each window it realizes.
constexpr const char *kRendererKey = "gsk-renderer";
// The toolkit's own switch that leaves GL out of a display it opens.
constexpr const char *kToolkitDebug = "GDK_DEBUG";
constexpr const char *kWithoutGL = "gl-disable";
// The web engine's switch that sends its pages over shared memory, without probing GL.
constexpr const char *kEngineWithoutGPUBuffers = "WEBKIT_DISABLE_DMABUF_RENDERER";

bool glProbeSkipped = false;
bool environmentChanged = false;

bool holdsEntryStartingWith(const std::filesystem::path &folder, std::initializer_list<std::string_view> prefixes)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        for (std::string_view prefix : prefixes)
            if (name.starts_with(prefix))
                return true;
    }
    return false;
}

// The toolkit reaches GL through libepoxy, which it has loaded: its entry point is used
// rather than linking a GL library of our own.
std::string currentGLRenderer()
{
    using GetString = const unsigned char *(*)(unsigned);
    auto *entry = reinterpret_cast<GetString *>(dlsym(RTLD_DEFAULT, "epoxy_glGetString"));
    if (!entry || !*entry)
        return {};
    const unsigned char *name = (*entry)(kGLRenderer);
    return name ? reinterpret_cast<const char *>(name) : std::string();
}

} // namespace

bool isSoftwareGLRenderer(std::string_view glRenderer)
{
    for (std::string_view rasterizer : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
        if (glRenderer.find(rasterizer) != std::string_view::npos)
            return true;
    return false;
}

bool hasGPUDevice(const std::filesystem::path &devices)
{
    return holdsEntryStartingWith(devices / "dri", {"renderD", "card"}) || holdsEntryStartingWith(devices, {"nvidia"});
}

bool skipGLProbeWithoutGPU(const std::filesystem::path &devices)
{
    if (glProbeSkipped || std::getenv("GSK_RENDERER") || hasGPUDevice(devices))
        return false;
    if (!std::getenv(kEngineWithoutGPUBuffers))
        setenv(kEngineWithoutGPUBuffers, "1", 1);
    if (std::getenv(kToolkitDebug))
        return false;
    setenv(kToolkitDebug, kWithoutGL, 1);
    glProbeSkipped = environmentChanged = true;
    return true;
}

void endGLProbeSkip()
{
    if (std::exchange(environmentChanged, false))
        unsetenv(kToolkitDebug);
}

bool preferSoftwareRendererWithoutGPU(GdkDisplay *display)
{
    endGLProbeSkip();
    const bool skipped = std::exchange(glProbeSkipped, false);
    if (!display || std::getenv("GSK_RENDERER"))
        return false;
    // The display opened without GL, on a machine whose GL could only be a software one.
    if (skipped) {
        g_object_set_data_full(G_OBJECT(display), kRendererKey, g_strdup("cairo"), g_free);
        return true;
    }
    GError *error = nullptr;
    GdkGLContext *context = gdk_display_create_gl_context(display, &error);
    if (!context) {
        g_clear_error(&error);
        return false; // no GL at all: the toolkit chooses a renderer without it
    }
    std::string renderer;
    if (gdk_gl_context_realize(context, &error)) {
        gdk_gl_context_make_current(context);
        renderer = currentGLRenderer();
        gdk_gl_context_clear_current();
    }
    g_clear_error(&error);
    g_object_unref(context);
    if (!isSoftwareGLRenderer(renderer))
        return false;
    // The display's own choice, which the toolkit reads for each window it realizes; unlike
    // the environment it does not reach the programs this one starts (the helper, games).
    g_object_set_data_full(G_OBJECT(display), kRendererKey, g_strdup("cairo"), g_free);
    return true;
}

bool drawsInSoftware(GdkDisplay *display)
{
    const auto *chosen = display ? static_cast<const char *>(g_object_get_data(G_OBJECT(display), kRendererKey)) : nullptr;
    return chosen && std::string_view(chosen) == "cairo";
}

} // namespace Platform
