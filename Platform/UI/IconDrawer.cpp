#include "Platform/UI/IconDrawer.hpp"

#include "Platform/System/Task.hpp"
#include "Platform/UI/RefusedDrawings.hpp"

#include <charconv>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace Platform::IconDrawer {

namespace {

std::mutex mutex;
std::filesystem::path chosen;

// "WIDTH HEIGHT\n" and that many RGBA pixels, rows without padding, all within the caps: the
// most the program may write.
std::size_t largestOutput(const PictureLimits &limits)
{
    return 32 + std::size_t(limits.maximumPixels) * 4;
}

// A decimal number of at most 32 bits, the whole text.
std::optional<std::uint32_t> numberIn(std::string_view text)
{
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return number;
}

DecodedPixbuf pixbufFromOutput(const std::string &output, const PictureLimits &limits)
{
    const auto newline = output.find('\n');
    if (newline == std::string::npos || newline > 32)
        return nullptr;
    const std::string_view header = std::string_view(output).substr(0, newline);
    const auto space = header.find(' ');
    if (space == std::string_view::npos)
        return nullptr;
    const auto width = numberIn(header.substr(0, space));
    const auto height = numberIn(header.substr(space + 1));
    if (!width || !height || !withinPictureCaps(*width, *height, limits))
        return nullptr;
    const std::size_t rowBytes = std::size_t(*width) * 4;
    if (output.size() - newline - 1 != rowBytes * *height)
        return nullptr;
    GBytes *pixels = g_bytes_new(output.data() + newline + 1, rowBytes * *height);
    GdkPixbuf *pixbuf = gdk_pixbuf_new_from_bytes(pixels, GDK_COLORSPACE_RGB, TRUE, 8, int(*width),
                                                  int(*height), int(rowBytes));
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

// How many times the bound the clock waits for the drawing program.
constexpr double busyMachineAllowance = 4;

DecodedPixbuf draw(const std::filesystem::path &file, int side, const PictureLimits &limits)
{
    const auto identity = RefusedDrawings::identityOf(file, side);
    if (identity && RefusedDrawings::refusedBefore(*identity))
        return nullptr;
    TaskOptions options;
    options.launchPath = programPath().string();
    options.arguments = {std::to_string(side), file.string()};
    options.outputBytes = true;
    // Room for a few warnings beside the drawing.
    options.maximumOutputBytes = largestOutput(limits) + 64 * 1024;
    const auto task = Task::launch(std::move(options));
    // The time bound counts from the start: the program's own start-up is part of the drawing.
    // The program's processor limit holds a costly drawing to the bound (and it counts as the
    // file's refusal); a busy machine may give the program its share late, so the clock here
    // waits longer, and a drawing it cuts is not held against the file: it is tried again.
    const bool ended =
        task->waitUntilExit(std::chrono::duration<double>(limits.maximumTime).count() * busyMachineAllowance);
    if (!ended) {
        task->kill();
        task->waitUntilExit();
        return nullptr;
    }
    const TaskResult result = task->result();
    // A program that never started refused nothing.
    if (result.reason == TaskResult::Reason::LaunchFailure)
        return nullptr;
    auto drawn = ended && result.succeeded() ? pixbufFromOutput(result.standardOutput, limits) : nullptr;
    if (!drawn && identity)
        RefusedDrawings::rememberRefusal(*identity);
    return drawn;
}

} // namespace Platform::IconDrawer
