#pragma once

namespace Gtk {
class Button;
}

namespace OrvelleTest {

// What a click on the button does, at once (activate() waits a quarter second).
void click(Gtk::Button &button);

} // namespace OrvelleTest
