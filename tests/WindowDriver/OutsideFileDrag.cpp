/*
 * Plays another program that drags files onto a window, speaking the XDND protocol over an X
 * connection of its own. dropFilesFromOutside() finds the target's X window and root position,
 * then an OutsideDragSource sends enter, position and drop messages and hands the file list over
 * when asked. Source and target share one thread, so the waits alternate between GTK's main loop,
 * where the target answers, and handleEvents(), where the source reads those answers.
 */
#include "tests/WindowDriver/OutsideFileDrag.hpp"

#include "tests/WindowDriver/WindowDriver.hpp"
#include "tests/support/MainLoop.hpp"

#include <gtkmm/widget.h>
// After gtkmm: Xlib's macros clash with its names.
#include <gdk/x11/gdkx.h>
#include <X11/Xatom.h>
#include <cstdio>
#include <string>

namespace OrvelleTest {

namespace {

constexpr long outsideDragXdndVersion = 5;

// The source's side of one drag: its window, the atoms it speaks and what the target said.
class OutsideDragSource {
  public:
    // Owning the XdndSelection is what lets the target ask this window for the data. The flush
    // sends the requests at once, as this connection has no event loop to do it.
    explicit OutsideDragSource(Display *display) : display_(display)
    {
        const auto atom = [&](const char *name) { return XInternAtom(display_, name, False); };
        enter_ = atom("XdndEnter");
        position_ = atom("XdndPosition");
        status_ = atom("XdndStatus");
        drop_ = atom("XdndDrop");
        leave_ = atom("XdndLeave");
        finished_ = atom("XdndFinished");
        selection_ = atom("XdndSelection");
        copy_ = atom("XdndActionCopy");
        uriList_ = atom("text/uri-list");
        targets_ = atom("TARGETS");
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(display_, selection_, window_, CurrentTime);
        XFlush(display_);
    }
    ~OutsideDragSource() { XDestroyWindow(display_, window_); }
    OutsideDragSource(const OutsideDragSource &) = delete;
    OutsideDragSource &operator=(const OutsideDragSource &) = delete;

    // Asks the server, because the claim in the constructor reports no failure itself.
    bool ownsSelection() const { return XGetSelectionOwner(display_, selection_) == window_; }

    // In the XDND messages sent here, the first value is the source's window, to which the target
    // addresses its replies.
    void send(Window target, Atom type, long l1, long l2, long l3, long l4)
    {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.display = display_;
        event.xclient.window = target;
        event.xclient.message_type = type;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(window_);
        event.xclient.data.l[1] = l1;
        event.xclient.data.l[2] = l2;
        event.xclient.data.l[3] = l3;
        event.xclient.data.l[4] = l4;
        XSendEvent(display_, target, False, NoEventMask, &event);
        XFlush(display_);
    }
    // The version sits in the top byte: 5 << 24 is 83886080. The lowest bit stays 0, which says
    // that the types, here just one, are in the message itself.
    void enter(Window target) { send(target, enter_, outsideDragXdndVersion << 24, long(uriList_), None, None); }
    void moveTo(Window target, int rootX, int rootY)
    {
        // Both root coordinates share one value, x in the upper 16 bits and y in the lower: 300
        // and 200 give 300 * 65536 + 200 = 19661000.
        send(target, position_, 0, (long(rootX) << 16) | long(rootY & 0xffff), CurrentTime, long(copy_));
    }
    void drop(Window target) { send(target, drop_, 0, CurrentTime, 0, 0); }
    void leave(Window target) { send(target, leave_, 0, 0, 0, 0); }

    // Answers the target's messages and its requests for the data; `uris` is what is offered.
    void handleEvents(const std::string &uris)
    {
        // XPending() keeps this from blocking: XNextEvent() would otherwise wait for the target,
        // which cannot answer while this thread stands still.
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == ClientMessage && event.xclient.message_type == status_) {
                // Bit 0 says whether the target would take a drop here. Each status replaces the
                // one before, so the last position counts.
                accepted = (event.xclient.data.l[1] & 1) != 0;
            } else if (event.type == ClientMessage && event.xclient.message_type == finished_) {
                finished = true;
                // From version 5 on, bit 0 tells whether the target accepted the drop; `finished`
                // alone says just that it is done.
                finishedWell = (event.xclient.data.l[1] & 1) != 0;
            } else if (event.type == SelectionRequest) {
                answer(event.xselectionrequest, uris);
            }
        }
    }

    bool accepted = false;
    bool finished = false;
    bool finishedWell = false;
    // Counts deliveries of the file list; a request for the list of types does not raise it.
    int handedOver = 0;

  private:
    void answer(const XSelectionRequestEvent &request, const std::string &uris)
    {
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = display_;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        reply.xselection.time = request.time;
        // None tells the requestor that the request is refused. It stays so for another selection
        // or type, and is replaced only after the data has been written.
        reply.xselection.property = None;
        // Older clients may send no property; by convention the target's atom then names it.
        const Atom property = request.property != None ? request.property : request.target;
        if (request.selection == selection_ && request.target == uriList_) {
            XChangeProperty(display_, request.requestor, property, uriList_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(uris.data()), int(uris.size()));
            reply.xselection.property = property;
            ++handedOver;
        } else if (request.selection == selection_ && request.target == targets_) {
            const Atom offered[] = {targets_, uriList_};
            // With format 32, Xlib reads an array of longs whatever their size, which is what Atom
            // is.
            XChangeProperty(display_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(offered), 2);
            reply.xselection.property = property;
        }
        XSendEvent(display_, request.requestor, False, NoEventMask, &reply);
        XFlush(display_);
    }

    Display *display_;
    Window window_ = 0;
    Atom enter_, position_, status_, drop_, leave_, finished_, selection_, copy_, uriList_, targets_;
};

std::string outsideDragUriList(const std::vector<std::filesystem::path> &paths)
{
    std::string list;
    for (const auto &path : paths) {
        char *uri = g_filename_to_uri(std::filesystem::absolute(path).c_str(), nullptr, nullptr);
        if (uri)
            list += std::string(uri) + "\r\n";
        g_free(uri);
    }
    return list;
}

} // namespace

// An empty result means that the drop was not carried through; true or false is the target's own
// verdict after it read the files. `over` may be empty; when given, it decides when the hover has
// been noticed.
std::optional<bool> dropFilesFromOutside(const std::vector<std::filesystem::path> &paths, Gtk::Widget &target,
                                         double x, double y, const std::function<bool()> &over)
{
    // The target's toplevel on screen, and the point in root coordinates as the X server has it.
    GtkNative *native = gtk_widget_get_native(target.gobj());
    GdkSurface *surface = native ? gtk_native_get_surface(native) : nullptr;
    if (!surface || !GDK_IS_X11_SURFACE(surface) ||
        !runMainLoopUntil([&] { return target.get_mapped() && target.get_width() > 0; })) {
        std::fprintf(stderr, "outside drag: the target is not on an X server's screen\n");
        return std::nullopt;
    }
    const auto point = WindowDriver::settledPoint(target, x, y);
    if (!point)
        return std::nullopt;
    const Window toplevel = gdk_x11_surface_get_xid(surface);

    // A second connection to the same server makes the drag come from a foreign client, as far as
    // GTK can tell.
    Display *display = XOpenDisplay(gdk_display_get_name(gdk_surface_get_display(surface)));
    if (!display)
        return std::nullopt;
    std::optional<bool> dropped;
    {
        // The inner block ends the source's life before XCloseDisplay(), because its destructor
        // still uses the connection.
        OutsideDragSource source(display);
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display, toplevel, DefaultRootWindow(display), int(point->first),
                              int(point->second), &rootX, &rootY, &child);
        const std::string uris = outsideDragUriList(paths);
        if (source.ownsSelection()) {
            // Over the window in a few steps as a hand would, then held still
            // at the point until the window says what it would do with the files.
            source.enter(toplevel);
            // The offsets from the point shrink from (18, 12) over (12, 8) and (6, 4) to (0, 0).
            for (int step = 3; step >= 0; --step) {
                source.moveTo(toplevel, rootX + 6 * step, rootY + 4 * step);
                runMainLoopFor(0.05);
                source.handleEvents(uris);
            }
            const bool overIt = runMainLoopUntil([&] {
                source.handleEvents(uris);
                if (over ? over() : source.accepted)
                    return true;
                // The position is sent again on each pass, so a target that makes up its mind late
                // gets another chance to send a new status.
                source.moveTo(toplevel, rootX, rootY);
                runMainLoopFor(0.1);
                return false;
            });
            // Both are needed: `over` can hold while the target still refuses the files, and a
            // drop may follow only an accepting status.
            if (overIt && source.accepted) {
                source.drop(toplevel);
                if (runMainLoopUntil([&] {
                        source.handleEvents(uris);
                        return source.finished;
                    }) &&
                    source.handedOver > 0)
                    dropped = source.finishedWell;
            } else {
                // A drag that ends without a drop must say so, or the target would go on showing
                // it as hovering; the pause lets it handle the message.
                source.leave(toplevel);
                runMainLoopFor(0.3);
            }
            if (!dropped)
                std::fprintf(stderr, "outside drag: %s\n",
                             !overIt            ? "the window never showed it was over the target"
                             : !source.accepted ? "the window refused the files"
                                                : "the window never read the files and finished the drop");
        }
    }
    XCloseDisplay(display);
    return dropped;
}

} // namespace OrvelleTest
