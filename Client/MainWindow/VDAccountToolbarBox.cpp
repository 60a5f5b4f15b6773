/*
 * Places the account widgets in one row without owning them. shownWidths turns each child into a
 * width in pixels, and VDAccountToolbarLayout does the arithmetic from those widths and signedIn_:
 * neededWidth when GTK measures, place when it allocates. Both passes get their widths from the
 * same function, so the room asked for and the room shared out follow one rule.
 */
#include "Client/MainWindow/VDAccountToolbarBox.hpp"

#include <algorithm>
#include <initializer_list>

namespace {

// A missing or hidden child counts as 0. A requested width is taken before any measuring, so the
// avatar with its request of 28 counts as 28 even if its picture is wider.
int naturalWidth(const Gtk::Widget *child)
{
    if (!child || !child->get_visible())
        return 0;
    if (int requested = 0, ignored = 0; (child->get_size_request(requested, ignored), requested > 0))
        return requested;
    int minimum = 0, natural = 0, minimumBaseline = -1, naturalBaseline = -1;
    child->measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, minimumBaseline, naturalBaseline);
    return natural;
}

} // namespace

// Null children are skipped. The others remain the caller's objects, so they must not be destroyed
// while the box still holds them.
VDAccountToolbarBox::VDAccountToolbarBox(const Children &children)
    : Glib::ObjectBase("VDAccountToolbarBox"), children_(children)
{
    set_overflow(Gtk::Overflow::VISIBLE);
    // Later children draw above earlier ones: the avatar goes over the name button's edge.
    for (Gtk::Widget *child : {children_.cart, children_.wishlist, children_.rewards, children_.wallet,
                               children_.name, children_.signIn, children_.offline, children_.avatar})
        if (child)
            child->set_parent(*this);
}

VDAccountToolbarBox::~VDAccountToolbarBox()
{
    // GTK wants a widget to let go of its children before it is finalised. The first child is
    // fetched afresh each turn because unparent takes it off the list.
    while (auto *child = get_first_child())
        child->unparent();
}

// The state is an input of the layout, so a real change needs a new measure and allocation even if
// no child changed.
void VDAccountToolbarBox::setSignedIn(bool signedIn)
{
    if (signedIn_ == signedIn)
        return;
    signedIn_ = signedIn;
    queue_resize();
}

VDAccountToolbarLayout::Widths VDAccountToolbarBox::shownWidths() const
{
    VDAccountToolbarLayout::Widths widths;
    widths.cart = naturalWidth(children_.cart);
    widths.wishlist = naturalWidth(children_.wishlist);
    widths.rewards = naturalWidth(children_.rewards);
    widths.wallet = naturalWidth(children_.wallet);
    widths.avatar = naturalWidth(children_.avatar);
    widths.name = naturalWidth(children_.name);
    widths.signIn = naturalWidth(children_.signIn);
    widths.offline = naturalWidth(children_.offline);
    return widths;
}

// Width and height do not depend on each other, which is why measure_vfunc can ignore the size it
// is given.
Gtk::SizeRequestMode VDAccountToolbarBox::get_request_mode_vfunc() const
{
    return Gtk::SizeRequestMode::CONSTANT_SIZE;
}

void VDAccountToolbarBox::measure_vfunc(Gtk::Orientation orientation, int, int &minimum, int &natural,
                                        int &minimumBaseline, int &naturalBaseline) const
{
    minimumBaseline = naturalBaseline = -1;
    if (orientation == Gtk::Orientation::HORIZONTAL) {
        // Minimum equals natural, so the row asks never to be squeezed below its full width.
        minimum = natural = VDAccountToolbarLayout::neededWidth(shownWidths(), signedIn_);
        return;
    }
    // The row is as high as its tallest visible child; a requested height stands in for both
    // measured values.
    minimum = natural = 0;
    for (auto *child = get_first_child(); child; child = child->get_next_sibling()) {
        if (!child->get_visible())
            continue;
        int childMinimum = 0, childNatural = 0, ignored = -1, ignoredToo = -1;
        child->measure(Gtk::Orientation::VERTICAL, -1, childMinimum, childNatural, ignored, ignoredToo);
        if (int requestedWidth = 0, requestedHeight = 0;
            (child->get_size_request(requestedWidth, requestedHeight), requestedHeight > 0))
            childNatural = childMinimum = requestedHeight;
        minimum = std::max(minimum, childMinimum);
        natural = std::max(natural, childNatural);
    }
}

void VDAccountToolbarBox::size_allocate_vfunc(int width, int height, int)
{
    const auto widths = shownWidths();
    placement_ = VDAccountToolbarLayout::place(width, widths, signedIn_);
    const auto put = [height](Gtk::Widget *child, int x, int childWidth) {
        if (!child || !child->get_visible())
            return;
        int minimum = 0, natural = 0, ignored = -1, ignoredToo = -1;
        child->measure(Gtk::Orientation::VERTICAL, childWidth, minimum, natural, ignored, ignoredToo);
        int requestedWidth = 0, requestedHeight = 0;
        child->get_size_request(requestedWidth, requestedHeight);
        // The child is cut to the row's height and then centred. In a row 40 high the 28 high
        // avatar starts at (40 - 28) / 2 = 6; in one 26 high it gets 26 and starts at 0.
        const int childHeight = std::min(requestedHeight > 0 ? requestedHeight : natural, height);
        child->size_allocate(Gtk::Allocation(x, (height - childHeight) / 2, childWidth, childHeight), -1);
    };
    put(children_.cart, placement_.cart, widths.cart);
    put(children_.wishlist, placement_.wishlist, widths.wishlist);
    put(children_.rewards, placement_.rewards, widths.rewards);
    put(children_.wallet, placement_.wallet, widths.wallet);
    put(children_.name, placement_.name, widths.name);
    put(children_.avatar, placement_.avatar, widths.avatar);
    put(children_.signIn, placement_.signIn, widths.signIn);
    put(children_.offline, placement_.offline, widths.offline);
}
