#pragma once
// What dragged My Games rows carry: one item per row, its index in the game list's arranged
// games as a decimal text, in a type that only exists inside this process. The type cannot be
// turned into bytes, so only this program's own drags can offer it; the sidebar and the table
// read it back, refusing anything but digits that name arranged rows.

#include <cstddef>
#include <gdkmm/contentprovider.h>
#include <glib-object.h>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The process-local type ("VDGamePasteboardType").
GType VDGamePasteboardType();

// The drag content for the rows, one item each.
Glib::RefPtr<Gdk::ContentProvider> VDGamePasteboardContent(const std::vector<std::size_t> &rows);

// The items' texts a value of the type carries; nullopt for a value of another type.
std::optional<std::vector<std::string>> VDGamePasteboardTexts(const GValue *value);

// The row named by the text: decimal digits only, below the number of arranged games.
std::optional<std::size_t> VDGamePasteboardRow(std::string_view text, std::size_t arrangedCount);
// Every item's row; empty when there is none or any item is not a row (nothing is half done).
std::set<std::size_t> VDGamePasteboardRows(const GValue *value, std::size_t arrangedCount);
