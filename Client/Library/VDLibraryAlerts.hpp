#pragma once
// The alert facility as the library manager uses it: one request per alert, with the
// buttons, suppression key and queue of the facility's full form. Texts are catalogue keys
// already filled in. The facility itself answers at once for a remembered choice.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class VDGame;

struct VDLibraryAlert {
    enum Style : unsigned { Warning = 0, Informational = 1, Critical = 2 };

    std::string title;
    std::string message;
    std::string defaultButton; // "" for the platform's single OK button
    std::string cancelButton;
    std::string otherButton; // the third button, answered with 1002
    std::string suppressionKey;
    // Alerts sharing a queue name share the facility's suppression queue.
    std::string suppressionQueue;
    std::shared_ptr<VDGame> iconGame; // its box art is the icon
    Style style = Informational;
    bool modal = false; // modal even while the main window exists
    std::function<void(std::int64_t response)> completion;
};

using VDLibraryAlertSink = std::function<void(VDLibraryAlert alert)>;
