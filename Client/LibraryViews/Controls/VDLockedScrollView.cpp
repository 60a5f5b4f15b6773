#include "Client/LibraryViews/Controls/VDLockedScrollView.hpp"

#include <gtkmm/eventcontrollerscroll.h>

VDLockedScrollView::VDLockedScrollView()
{
    // External: no scrollbars, yet the adjustments still scroll when the program sets them.
    set_policy(Gtk::PolicyType::EXTERNAL, Gtk::PolicyType::EXTERNAL);
    auto eater = Gtk::EventControllerScroll::create();
    eater->set_flags(Gtk::EventControllerScroll::Flags::BOTH_AXES);
    eater->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    eater->signal_scroll().connect([](double, double) { return true; }, false);
    add_controller(eater);
}
