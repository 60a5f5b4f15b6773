#pragma once
// Where the display's OpenGL rasterizes on the processor (a virtual machine, a remote or
// virtual display), the toolkit's GL renderer compiles its shaders on the processor too:
// about a second of the main thread before a window's first frame, at every start. Its
// software renderer draws the same widgets at once. A renderer the user chose (GSK_RENDERER)
// is kept.

#include <filesystem>
#include <string_view>

typedef struct _GdkDisplay GdkDisplay;

namespace Platform {

// True for a GL renderer name (GL_RENDERER) of a rasterizer that runs on the processor.
bool isSoftwareGLRenderer(std::string_view glRenderer);

// True when the folder of devices holds a GPU's: a DRM node or an NVIDIA device.
bool hasGPUDevice(const std::filesystem::path &devices = "/dev");

// Call before the toolkit opens its display, while the process has one thread. On a machine
// with no GPU device at all, GL can only rasterize on the processor, and the probes of it are
// skipped: the toolkit's as it opens the display (loading the GL driver: about 50 ms of every
// start on two cores), after which the next call below chooses the software renderer without
// asking GL; and the web engine's, which loads the same driver again for a GPU buffer path
// that cannot work here (its pages come over shared memory as they would after the probe;
// this one stays in the environment, for the engine's processes and the helper's web views).
// Nothing is skipped where the user set GSK_RENDERER; the toolkit still probes where the user
// set GDK_DEBUG, and the engine's own switch, where set, holds. True when the toolkit's probe
// is skipped.
bool skipGLProbeWithoutGPU(const std::filesystem::path &devices = "/dev");

// Once the display is open: the environment as it was, for the programs this one starts.
// The next call below makes it too.
void endGLProbeSkip();

// Chooses the software renderer for the display's windows when its GL is a software one and
// the user chose no renderer. Call once the display is open and before any window is
// realized; true when it chose.
bool preferSoftwareRendererWithoutGPU(GdkDisplay *display);

// True once the display's windows draw in software by that choice. Web views follow it: their
// pages' compositing on a software GL would rasterize every layer twice on the processor.
bool drawsInSoftware(GdkDisplay *display);

} // namespace Platform
