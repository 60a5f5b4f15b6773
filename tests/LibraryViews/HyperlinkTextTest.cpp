/*
 * Checks the [url=address]label[/url] notation from text to click. Parsing gives a list of runs,
 * each a text with an optional address, and the markup step turns such a list into escaped label
 * markup; both are tested on plain strings without a display. The widget test sets the same
 * notation on two views in a real window and clicks one link through the window driver. Both views
 * report to one list of opened addresses, so that list shows which link answered and how often.
 */
#include "Client/LibraryViews/Controls/VDHyperlinkTextView.hpp"
#include "tests/support/MainLoop.hpp"
#include "tests/support/PrivateDisplay.hpp"
#include "tests/WindowDriver/WindowDriver.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <gtkmm/box.h>
#include <gtkmm/init.h>
#include <gtkmm/window.h>

namespace OrvelleTest {
namespace {

using Runs = std::vector<HyperlinkRun>;

TEST(HyperlinkRuns, ParsesLinksAndLeavesMalformedMarkupPlain)
{
    // A run with nullopt is plain text. Neighbouring plain pieces are expected as one run:
    // "[url=]bare[/url]!" loses its tags and gives the single run "bare!", not "bare" and "!".
    struct Row {
        const char *text;
        Runs runs;
    } rows[] = {
        {"Just words.", {{"Just words.", std::nullopt}}},
        {"", {}},
        {"[url=http://a.example/m]Manual[/url] for you",
         {{"Manual", "http://a.example/m"}, {" for you", std::nullopt}}},
        {"See [url=http://a/1]one[/url] and [url=http://b/2]two[/url].",
         {{"See ", std::nullopt},
          {"one", "http://a/1"},
          {" and ", std::nullopt},
          {"two", "http://b/2"},
          {".", std::nullopt}}},
        // No "]" or no "[/url]": the rest stays as it was written.
        {"Go [url=http://a/1 there", {{"Go [url=http://a/1 there", std::nullopt}}},
        {"[url=http://a/1]one[/url] then [url=http://b]two",
         {{"one", "http://a/1"}, {" then [url=http://b]two", std::nullopt}}},
        // An empty address is no link; an empty link text shows nothing.
        {"[url=]bare[/url]!", {{"bare!", std::nullopt}}},
        {"a[url=http://x][/url]b", {{"ab", std::nullopt}}},
    };
    for (const auto &row : rows)
        EXPECT_EQ(HyperlinkRuns::parse(row.text), row.runs) << row.text;
}

TEST(HyperlinkRuns, MarkupEscapesTextsAndAddresses)
{
    // The address ends at the first "]", so the quotes and "<b>" belong to it while "<i>bold</i>"
    // is the link's text. Both must be escaped, or the quote would close the href early and the
    // tags would be read as markup.
    const Runs runs = HyperlinkRuns::parse("1 < 2 & [url=http://a/?x=1&y=\"2\"><b>]<i>bold</i>[/url]");
    EXPECT_EQ(HyperlinkRuns::markup(runs),
              "1 &lt; 2 &amp; <a href=\"http://a/?x=1&amp;y=&quot;2&quot;&gt;&lt;b&gt;\">"
              "&lt;i&gt;bold&lt;/i&gt;</a>");
}

class HyperlinkTextViewTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Pointer and key events go through the X server: a display of its own keeps other
        // test processes' windows out of their way.
        startPointerTestDisplay();
        std::filesystem::create_directories(ORVELLE_TEST_OUTPUT);
    }
};

TEST_F(HyperlinkTextViewTest, ShowsLinksAndOpensTheClickedOne)
{
    // Declared before the views because their callbacks hold a reference to it.
    std::vector<std::string> opened;
    VDHyperlinkTextView view([&](const std::string &url) { opened.push_back(url); });
    Gtk::Window window;
    window.set_default_size(360, 120);
    Gtk::Box box(Gtk::Orientation::VERTICAL, 6);
    box.set_margin(12);
    box.append(view.widget());
    // The link alone, as wide as its text, so a click in its middle lands on it.
    VDHyperlinkTextView link([&](const std::string &url) { opened.push_back(url); });
    link.widget().set_halign(Gtk::Align::START);
    link.setWithStringAndParseForHyperlinks("[url=http://127.0.0.1/manual?a=1&b=2]Read the manual[/url]");
    box.append(link.widget());
    window.set_child(box);

    view.setWithStringAndParseForHyperlinks(
        "Plain words with <angles> & ampersands, then [url=http://127.0.0.1/one]the first link[/url], more "
        "words that wrap onto another line, and [url=http://127.0.0.1/two]a second link[/url] at the end.");
    // Three plain stretches around two links.
    EXPECT_EQ(view.runs().size(), 5u);
    EXPECT_NE(view.widget().get_text().find("<angles> & ampersands"), std::string::npos);
    EXPECT_EQ(view.widget().get_text().find("[url="), std::string::npos);
    EXPECT_FALSE(view.widget().get_selectable());
    EXPECT_TRUE(view.widget().get_wrap());

    window.present();
    // The click is aimed by the widget's place and size, so the window must be mapped and laid out
    // first.
    ASSERT_TRUE(runMainLoopUntil([&] { return window.get_mapped() && link.widget().get_width() > 0; }));
    runMainLoopFor(0.3);
    WindowDriver driver(window);
    ASSERT_TRUE(driver.savePNG(std::string(ORVELLE_TEST_OUTPUT) + "/hyperlink.png"));
    ASSERT_TRUE(driver.click(link.widget()));
    // The click comes back as an event, which is handled only while the main loop runs.
    ASSERT_TRUE(runMainLoopUntil([&] { return !opened.empty(); }));
    // The address arrives with its bare "&", though the label's markup has to carry it as "&amp;".
    EXPECT_EQ(opened, (std::vector<std::string>{"http://127.0.0.1/manual?a=1&b=2"}));

    view.clearTextStorage();
    EXPECT_EQ(view.widget().get_text(), "");
    EXPECT_TRUE(view.runs().empty());
}

} // namespace
} // namespace OrvelleTest
