/*
 * Builds the Add Your Own Game sheet and moves values between its widgets and VDAddLocalFlow.
 * Showing it computes the opening fields, writes them into the widgets and begins the sheet; when
 * it ends, the widgets are read back and handed over. Browsing makes a shorter round trip through
 * the same fields while the sheet is open.
 */
#include "Client/LibraryViews/Sheets/VDAddLocalWindowController.hpp"

#include "Client/Games/VDGameServices.hpp"
#include "Client/Install/NSWorkspaceEx.hpp"
#include "Client/Library/VDAppChooser.hpp"

#include <glibmm/miscutils.h>
#include <gtkmm/label.h>

namespace {

std::string localized(const std::string &table, const std::string &key)
{
    return VDGameServices::current()->localized(table, key);
}

// Sets all three states, so nothing from an earlier showing of the same sheet survives.
void applyBox(Gtk::CheckButton &box, const VDSheetCheckBox &state)
{
    box.set_visible(state.visible);
    box.set_active(state.on);
    box.set_sensitive(state.enabled);
}

} // namespace

VDAddLocalWindowController::VDAddLocalWindowController(Gtk::Window *parent, VDSheetLibrary &library, VDAppChooser *chooser)
    : library_(library), chooser_(chooser), sheet_(parent, localized("", "Add Your Own Game"))
{
    grid_.set_row_spacing(8);
    grid_.set_column_spacing(8);
    int row = 0;
    for (auto [label, entry] :
         {std::pair{"Title:", &title_}, {"Genre:", &genre_}, {"Application:", &path_}}) {
        auto *caption = Gtk::make_managed<Gtk::Label>(localized("", label));
        caption->set_xalign(1);
        entry->set_hexpand(true);
        entry->set_width_chars(40);
        sheet_.confirmOnEnter(*entry);
        grid_.attach(*caption, 0, row);
        grid_.attach(*entry, 1, row++);
    }
    browse_.set_label(localized("", "Browse…"));
    browse_.signal_clicked().connect([this] { browse(); });
    // The loop leaves row at 3, so row - 1 is 2, the Application row, and the button sits beside
    // the path entry.
    grid_.attach(browse_, 2, row - 1);
    linkCloudToLocal_.set_label(localized("", "Link this game to the game in your Account"));
    linkLocalToCloud_.set_label(localized("", "Link to a game in your Account afterwards"));
    grid_.attach(linkCloudToLocal_, 1, row++);
    grid_.attach(linkLocalToCloud_, 1, row++);
    sheet_.content().append(grid_);
    // confirmButton() dereferences this pointer without a check, so it has to be set during
    // construction.
    confirm_ = &sheet_.addEndButtons(localized("", "Cancel"), localized("", "OK"));
    sheet_.addHelpButton(VDAddLocalHelpIndex);
}

void VDAddLocalWindowController::apply(const VDAddLocalFields &fields)
{
    title_.set_text(fields.title);
    genre_.set_text(fields.genre);
    path_.set_text(fields.path);
    applyBox(linkCloudToLocal_, fields.linkCloudToLocal);
    applyBox(linkLocalToCloud_, fields.linkLocalToCloud);
}

// Takes just the ticks of the two boxes; visible and enabled keep their false defaults. Passing
// the result to apply() would therefore hide both boxes.
VDAddLocalFields VDAddLocalWindowController::read() const
{
    VDAddLocalFields fields;
    fields.title = title_.get_text();
    fields.genre = genre_.get_text();
    fields.path = path_.get_text();
    fields.linkCloudToLocal.on = linkCloudToLocal_.get_active();
    fields.linkLocalToCloud.on = linkLocalToCloud_.get_active();
    return fields;
}

void VDAddLocalWindowController::show(const VDSheetLibrary::Game &cloudGame)
{
    auto fields = VDAddLocalFlow::openingFields(library_, cloudGame);
    if (!fields)
        return;
    apply(*fields);
    title_.grab_focus();
    // The account game is captured by value because the sheet ends after show() has returned. The
    // widgets are read at that moment, so later typing and browsing count.
    sheet_.begin([this, cloudGame](int returnCode) {
        VDAddLocalFlow::handOver(library_, returnCode, read(), cloudGame);
    });
}

void VDAddLocalWindowController::browse()
{
    // Without a chooser the button does nothing, and the path can still be typed.
    if (!chooser_)
        return;
    VDAppChooserRequest request;
    request.title = localized("", "Add To My Games");
    request.message = localized("", "Please select a new game to add…");
    request.prompt = localized("VDAlerts", "Select");
    const auto roots = NSWorkspaceEx::applicationRoots();
    request.startFolder = roots.empty() ? Glib::get_home_dir() : roots.front();
    request.shouldEnable = [this](const std::string &path) { return library_.panelShouldEnableURL(path); };
    chooser_->chooseApp(request, [this](std::optional<std::string> chosen) {
        if (!chosen)
            return;
        // Reads the fields when the answer arrives, so a title typed meanwhile is kept. Writing
        // back title and path alone leaves the genre and the boxes as they are.
        auto fields = read();
        VDAddLocalFlow::fillFromChosenApplication(fields, *chosen);
        title_.set_text(fields.title);
        path_.set_text(fields.path);
    });
}
