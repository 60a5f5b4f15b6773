#pragma once
// The seam through which the store-access code asks for alerts until the alert facility and
// its message catalogue are wired in. Titles and message formats are catalogue keys (the
// English texts); the arguments fill the format's "%@"/"%d" fields in order, and `message`
// is the English text already filled in, for sinks without a catalogue.

#include "Platform/Core/Error.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {
class Image;
}

enum class VDAlertStyle { Warning, Informational, Critical };

struct VDAlertRequest {
    std::string title;
    std::string messageFormat;
    std::vector<std::string> arguments;
    std::string message;
    VDAlertStyle style = VDAlertStyle::Warning;
    std::string icon;                     // resource name, empty for the application icon
    // A picture in place of the named icon (a game's box-shot).
    std::shared_ptr<const Platform::Image> iconImage;
    std::optional<Platform::Error> error; // set for an error alert (showWithError)
};

using VDAlertSink = std::function<void(const VDAlertRequest &)>;

// Fills "%@" and "%d" fields of a catalogue format in order with the arguments; the
// arguments are never read as formats themselves. "%%" gives "%".
std::string VDFillAlertFormat(const std::string &format, const std::vector<std::string> &arguments);

// A catalogue alert request with its English message filled in.
VDAlertRequest VDMakeAlertRequest(std::string title, std::string messageFormat,
                                  std::vector<std::string> arguments, VDAlertStyle style);
