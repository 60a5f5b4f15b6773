#pragma once
// What a dragged My Games row carries: its index in the game list's arranged games, as a
// decimal text, in a type that only exists inside this process. The type cannot be turned
// into bytes, so only this program's own drags can offer it; the sidebar and the table read
// it back, refusing anything but digits that name an arranged row.

#include <cstddef>
#include <gdkmm/contentprovider.h>
#include <glib-object.h>
#include <optional>
#include <string>
#include <string_view>

// The process-local type ("VDGamePasteboardType").
GType VDGamePasteboardType();

// The drag content for one row.
Glib::RefPtr<Gdk::ContentProvider> VDGamePasteboardContent(std::size_t row);

// The text a value of the type carries; nullopt for a value of another type.
std::optional<std::string> VDGamePasteboardText(const GValue *value);

// The row named by the text: decimal digits only, below the number of arranged games.
std::optional<std::size_t> VDGamePasteboardRow(std::string_view text, std::size_t arrangedCount);
std::optional<std::size_t> VDGamePasteboardRow(const GValue *value, std::size_t arrangedCount);
