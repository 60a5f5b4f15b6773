#pragma once
// Fills "%@" (a text) and "%d" (an integer) into alert texts. Texts come from translations,
// which are data, so the filling never trusts them: a placeholder without an argument
// becomes empty, surplus arguments are ignored, an argument of the other kind is written
// as it is, and nothing else in the text is interpreted. Also understood: "%ld", "%lu",
// "%u", "%i", positional forms ("%2$@", "%1$d") that translations use to reorder, and
// "%%" for a percent sign.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class VDFormatArgument {
  public:
    VDFormatArgument(std::string text) : text_(std::move(text)) {}
    VDFormatArgument(const char *text) : text_(text ? text : "") {}
    VDFormatArgument(std::string_view text) : text_(text) {}
    template <typename Integer, typename = std::enable_if_t<std::is_integral_v<Integer>>>
    VDFormatArgument(Integer value) : text_(std::to_string(value))
    {
    }

    const std::string &text() const { return text_; }

  private:
    std::string text_;
};

std::string VDFormatString(std::string_view format, const std::vector<VDFormatArgument> &arguments);
