#pragma once
// A read-only, wrapping text with links, from a string in which links are written as
// "[url=address]link text[/url]". Plain parts in the control text colour, links blue and
// underlined, all of it bold 11 pt; the pointer becomes a hand over a link, and a click
// hands the link's address to the opener.

#include "Client/LibraryViews/Controls/HyperlinkRuns.hpp"

#include <functional>
#include <gtkmm/label.h>

class VDHyperlinkTextView {
  public:
    using Opener = std::function<void(const std::string &url)>;

    explicit VDHyperlinkTextView(Opener opener);

    void setWithStringAndParseForHyperlinks(const std::string &text);
    void clearTextStorage();

    Gtk::Label &widget() { return label_; }
    const std::vector<HyperlinkRun> &runs() const { return runs_; }

  private:
    Gtk::Label label_;
    Opener opener_;
    std::vector<HyperlinkRun> runs_;
};
