#pragma once

#include <filesystem>

namespace Gtk {
class Widget;
}
typedef struct _GdkSurface GdkSurface;
typedef struct _GskRenderNode GskRenderNode;
typedef struct _GtkWidget GtkWidget;

namespace OrvelleTest {

// Renders the widget as it is shown now into a PNG file (its folder is made); answers
// whether a picture was written. The widget must be realized and laid out (a shown window).
bool saveWidgetSnapshot(Gtk::Widget &widget, const std::filesystem::path &path);

// The widget as last drawn, at its own size (null for a widget not on screen). A widget
// waiting to be drawn again has no picture until its window's next frame: that frame comes
// first.
GskRenderNode *drawnWidgetNode(GtkWidget *widget);

// Asks the surface for a frame and waits until it is drawn (its layout done first); answers
// whether it came.
bool drawFrame(GdkSurface *surface);

} // namespace OrvelleTest
