/*
 * Checks that fonts asked for by size and weight name carry the application's family, and that the
 * installed style sheet gives that family to widgets. AppFont::family() is the common reference:
 * the first test compares finished fonts with it, the second ties it to the toolkit's interface
 * font and then to what a shown label really uses.
 */
#include "Platform/UI/AppFont.hpp"

#include "tests/WindowDriver/GtkTestSupport.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtest/gtest.h>

using namespace Platform;

TEST(AppFont, WeightsAndSizes)
{
    struct Case {
        const char *weight;
        std::optional<Pango::Weight> expected;
    } cases[] = {
        {"", Pango::Weight::NORMAL},
        {"Regular", Pango::Weight::NORMAL},
        {"Medium", Pango::Weight::MEDIUM},
        {"Bold", Pango::Weight::BOLD},
        {"Ultra Light", Pango::Weight::ULTRALIGHT},
        {"Black", Pango::Weight::ULTRAHEAVY},
        {"Oblique", std::nullopt},
        {"bold", std::nullopt},
    };
    // Weight names match exactly, so "bold" gives no font although "Bold" does; an empty name
    // means the normal weight.
    for (const auto &c : cases) {
        const auto font = AppFont::fontOfSize(13, c.weight);
        ASSERT_EQ(font.has_value(), c.expected.has_value()) << c.weight;
        if (!font)
            continue;
        EXPECT_EQ(font->get_weight(), *c.expected) << c.weight;
        // Pango counts sizes in units of 1/1024 point, so 13 becomes 13312.
        EXPECT_EQ(font->get_size(), 13 * PANGO_SCALE);
        EXPECT_EQ(std::string(font->get_family()), AppFont::family());
    }
    // Zero and negative sizes give no font, even with a valid weight.
    EXPECT_FALSE(AppFont::fontOfSize(0));
    EXPECT_FALSE(AppFont::fontOfSize(-3, "Bold"));
}

TEST(AppFont, StyleSheetGivesWidgetsTheFamilyAndKeepsBold)
{
    if (!PlatformUITest::haveDisplay())
        GTEST_SKIP() << "no display";
    auto settings = Gtk::Settings::get_default();
    const std::string interfaceFont = settings->property_gtk_font_name().get_value();
    EXPECT_EQ(AppFont::family(), std::string(Pango::FontDescription(interfaceFont).get_family()));

    // A font of another family, bold, as a theme declares one: the family goes, the weight stays.
    auto designed = Gtk::CssProvider::create();
    designed->load_from_data(
        "label.designed { font-family: Monospace; font-weight: bold; font-size: 17px; }");
    // One step above the theme, so this rule beats the theme's own but stays below application
    // style sheets.
    Gtk::StyleContext::add_provider_for_display(Gdk::Display::get_default(), designed,
                                                GTK_STYLE_PROVIDER_PRIORITY_THEME + 1);
    Gtk::Window window;
    Gtk::Label label("Orvelle");
    label.add_css_class("designed");
    window.set_child(label);
    window.present();
    ASSERT_TRUE(OrvelleTest::runMainLoopUntil([&] { return label.get_mapped(); }));
    auto fontOf = [&] { return label.get_pango_context()->get_font_description(); };
    EXPECT_EQ(std::string(fontOf().get_family()), "Monospace");

    // Installed twice on purpose: a repeated call must leave the same result.
    AppFont::install(Gdk::Display::get_default());
    AppFont::install(Gdk::Display::get_default());
    OrvelleTest::runMainLoopFor(0.05);
    EXPECT_EQ(std::string(fontOf().get_family()), AppFont::family());
    EXPECT_EQ(fontOf().get_weight(), Pango::Weight::BOLD);
    window.hide();
    OrvelleTest::runMainLoopFor(0.05);
}
