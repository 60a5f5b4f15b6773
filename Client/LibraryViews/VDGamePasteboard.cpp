/*
 * Packs row indexes as decimal texts into a boxed GValue for a drag, and reads them back on the
 * drop side. Reading checks the value's type first, then each text's digits, then its range, and
 * the row count given must be the current one.
 */
#include "Client/LibraryViews/VDGamePasteboard.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

struct RowText {
    std::vector<std::string> texts;
};

gpointer copyRow(gpointer boxed)
{
    return new RowText(*static_cast<const RowText *>(boxed));
}

void freeRow(gpointer boxed)
{
    delete static_cast<RowText *>(boxed);
}

} // namespace

GType VDGamePasteboardType()
{
    // The static registers the type once, on first use; GLib refuses a second registration of the
    // same name.
    static const GType type = g_boxed_type_register_static("VDGamePasteboardType", copyRow, freeRow);
    return type;
}

Glib::RefPtr<Gdk::ContentProvider> VDGamePasteboardContent(const std::vector<std::size_t> &rows)
{
    GValue value = G_VALUE_INIT;
    g_value_init(&value, VDGamePasteboardType());
    RowText text;
    for (const auto row : rows)
        text.texts.push_back(std::to_string(row));
    // GLib copies the texts through copyRow, and the provider copies the value again, so both
    // locals can go when this returns.
    g_value_set_boxed(&value, &text);
    auto provider = Glib::wrap(gdk_content_provider_new_for_value(&value));
    g_value_unset(&value);
    return provider;
}

std::optional<std::vector<std::string>> VDGamePasteboardTexts(const GValue *value)
{
    if (!value || !G_VALUE_HOLDS(value, VDGamePasteboardType()))
        return std::nullopt;
    const auto *row = static_cast<const RowText *>(g_value_get_boxed(value));
    if (!row)
        return std::nullopt;
    return row->texts;
}

std::optional<std::size_t> VDGamePasteboardRow(std::string_view text, std::size_t arrangedCount)
{
    // Nineteen digits always fit in 64 bits. With 100 arranged games "99" gives 99 and "007" gives
    // 7, while "100" and "-1" are refused.
    if (text.empty() || text.size() > 19 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
        return std::nullopt;
    std::size_t row = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (error != std::errc() || end != text.data() + text.size() || row >= arrangedCount)
        return std::nullopt;
    return row;
}

std::set<std::size_t> VDGamePasteboardRows(const GValue *value, std::size_t arrangedCount)
{
    const auto texts = VDGamePasteboardTexts(value);
    std::set<std::size_t> rows;
    if (!texts)
        return rows;
    for (const auto &text : *texts) {
        const auto row = VDGamePasteboardRow(std::string_view(text), arrangedCount);
        if (!row)
            return {};
        // Repeats collapse and order is lost: "5", "2", "5" gives 2 and 5.
        rows.insert(*row);
    }
    return rows;
}
