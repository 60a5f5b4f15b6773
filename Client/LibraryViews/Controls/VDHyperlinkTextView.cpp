/*
 * Shows text with clickable links in a wrapping label. Parsing turns the string into runs, which
 * are kept for runs() and rendered to markup for the label; activating a link passes its address
 * to the opener given at construction.
 */
#include "Client/LibraryViews/Controls/VDHyperlinkTextView.hpp"

#include "Client/Foundation/ExtensionsText.hpp"

#include <gtkmm/cssprovider.h>
#include <pangomm/attrlist.h>

namespace {

void installLinkStyle()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    auto provider = Gtk::CssProvider::create();
    provider->load_from_data(
        "label.hyperlink-text { color: @theme_text_color; }"
        "label.hyperlink-text link, label.hyperlink-text link:visited,"
        " label.hyperlink-text link:hover { color: #0000ff; text-decoration: underline; }");
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), provider,
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

} // namespace

VDHyperlinkTextView::VDHyperlinkTextView(Opener opener) : opener_(std::move(opener))
{
    installLinkStyle();
    label_.add_css_class("hyperlink-text");
    label_.set_wrap(true);
    label_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    label_.set_xalign(0);
    label_.set_selectable(false);
    // The font is set as a label attribute, apart from the text, so it stays in force through
    // every later set_markup and set_text. Without a font the label keeps the theme's.
    if (auto font = Extensions::boldAppFontOfSize(11)) {
        Pango::AttrList attributes;
        auto fontAttribute = Pango::Attribute::create_attr_font_desc(*font);
        attributes.insert(fontAttribute);
        label_.set_attributes(attributes);
    }
    label_.signal_activate_link().connect(
        [this](const Glib::ustring &uri) {
            if (opener_)
                opener_(uri);
            // True marks the link as handled, so GTK's default handler does not open the address
            // as well. This holds even when there is no opener.
            return true;
        },
        false);
}

void VDHyperlinkTextView::setWithStringAndParseForHyperlinks(const std::string &text)
{
    runs_ = HyperlinkRuns::parse(text);
    label_.set_markup(HyperlinkRuns::markup(runs_));
}

void VDHyperlinkTextView::clearTextStorage()
{
    // Emptied together with the label so that runs() keeps matching what is shown.
    runs_.clear();
    label_.set_text("");
}
