#include "Platform/UI/IconDrawer.hpp"

#include "Platform/System/Task.hpp"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <mutex>
#include <string>
#include <system_error>

namespace Platform::IconDrawer {

namespace {

std::mutex mutex;
std::filesystem::path chosen;

// "WIDTH HEIGHT\n" and that many RGBA pixels, rows without padding, all within the caps.
DecodedPixbuf pixbufFromOutput(const std::string &output, const PictureLimits &limits)
{
    const auto newline = output.find('\n');
    if (newline == std::string::npos || newline > 32)
        return nullptr;
    const std::string header = output.substr(0, newline);
    unsigned width = 0, height = 0;
    char rest = 0;
    if (std::sscanf(header.c_str(), "%u %u%c", &width, &height, &rest) != 2 || width == 0 || height == 0 ||
        width > limits.maximumSide || height > limits.maximumSide ||
        std::uint64_t(width) * height > limits.maximumPixels)
        return nullptr;
    const std::size_t rowBytes = std::size_t(width) * 4;
    if (output.size() - newline - 1 != rowBytes * height)
        return nullptr;
    GBytes *pixels = g_bytes_new(output.data() + newline + 1, rowBytes * height);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, int(width),
                                                  int(height), int(rowBytes));
    g_bytes_unref(pixels);
    return DecodedPixbuf(pixbuf);
}

} // namespace

std::filesystem::path programPath()
{
    std::lock_guard lock(mutex);
    if (chosen.empty()) {
        std::error_code error;
        const auto running = std::filesystem::read_symlink("/proc/self/exe", error);
        if (!error)
            chosen = running.parent_path() / "orvelle-draw-icon";
    }
    return chosen;
}

void setProgramPath(const std::filesystem::path &program)
{
    std::lock_guard lock(mutex);
    chosen = program;
}

DecodedPixbuf draw(const std::filesystem::path &file, int side, const PictureLimits &limits)
{
    TaskOptions options;
    options.launchPath = programPath().string();
    options.arguments = {std::to_string(side), file.string()};
    options.outputBytes = true;
    const auto task = Task::launch(std::move(options));
    // The time bound counts from the start: the program's own start-up is part of the drawing.
    if (!task->waitUntilExit(std::chrono::duration<double>(limits.maximumTime).count())) {
        task->kill();
        task->waitUntilExit();
        return nullptr;
    }
    const TaskResult result = task->result();
    return result.succeeded() ? pixbufFromOutput(result.standardOutput, limits) : nullptr;
}

} // namespace Platform::IconDrawer
