#include "Client/MainWindow/VDAboutWindow.hpp"

#include "Platform/Core/StringsTable.hpp"
#include "Platform/System/Bundle.hpp"
#include "Platform/UI/TransientWindow.hpp"

#include <cstdio>
#include <gtkmm/shortcut.h>
#include <gtkmm/shortcutaction.h>
#include <gtkmm/shortcutcontroller.h>
#include <gtkmm/shortcuttrigger.h>

#ifndef ORVELLE_VERSION_STRING
#define ORVELLE_VERSION_STRING "0"
#endif

namespace {

std::string filled(const std::string &format, const std::string &value)
{
    std::string text = format;
    if (const auto field = text.find("%@"); field != std::string::npos)
        text.replace(field, 2, value);
    return text;
}

} // namespace

VDAboutWindow::VDAboutWindow()
{
    set_title(Platform::localizedString("About Orvelle"));
    set_resizable(false);
    set_hide_on_close(true);
    // Closed, it hands the keyboard back to the window it was opened over.
    signal_close_request().connect(
        [this] {
            Platform::hideReturningKeyboard(*this);
            return true;
        },
        false);
    icon_.set_from_icon_name("orvelle");
    icon_.set_pixel_size(96);
    name_.set_markup("<span size=\"x-large\" weight=\"bold\">Orvelle</span>");
    for (auto *label : {&copyright_, &version_, &build_})
        label->add_css_class("dim-label");
    box_.set_margin(24);
    box_.append(icon_);
    box_.append(name_);
    box_.append(copyright_);
    box_.append(version_);
    box_.append(build_);
    set_child(box_);
    // A window with nothing to answer closes with Escape, as a dialog does, and with Ctrl+W
    // bound here as the alerts bind it: the application's own Ctrl+W left it shown.
    auto keys = Gtk::ShortcutController::create();
    const auto close = Gtk::NamedAction::create("window.close");
    for (const char *accelerator : {"Escape", "<Control>w"})
        keys->add_shortcut(Gtk::Shortcut::create(Gtk::ShortcutTrigger::parse_string(accelerator), close));
    add_controller(keys);
}

std::string VDAboutWindow::infoString(const std::string &key, const std::string &fallback)
{
    if (auto bundle = Platform::Bundle::mainBundle())
        if (auto value = bundle->stringForKey(key))
            return *value;
    return fallback;
}

void VDAboutWindow::showAbout(Gtk::Window *parent)
{
    copyright_.set_text(
        infoString("NSHumanReadableCopyright", "Copyright © 2026 Orvelle. All rights reserved."));
    version_.set_text(filled(Platform::localizedString("Version %@"),
                             infoString("CFBundleShortVersionString", ORVELLE_VERSION_STRING)));
    build_.set_text(
        filled(Platform::localizedString("Build %@"), infoString("CFBundleVersion", ORVELLE_VERSION_STRING)));
    // GTK cannot centre a window itself; a transient window is placed over its parent.
    if (parent)
        set_transient_for(*parent);
    present();
}
