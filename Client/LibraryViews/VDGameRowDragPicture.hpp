#pragma once
// The picture a dragged My Games row shows: the row as it is drawn, but with only its box art
// and title on the selection colour, every other column painted over. Main thread.

#include <gdkmm/rgba.h>
#include <gdkmm/texture.h>
#include <gtkmm/widget.h>

// row: the table's row widget (the parent of its cells' slots); empty when it has no size or
// is not shown.
Glib::RefPtr<Gdk::Texture> VDGameRowDragPicture(Gtk::Widget &row, const Gdk::RGBA &selection);
