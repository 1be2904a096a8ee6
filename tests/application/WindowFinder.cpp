/*
 * Polls the X server until a top-level window that carries the wanted process id is viewable, then
 * returns its title and size. Each round lists the root window's children afresh, since the window
 * may be created or mapped only after the search began. The result is empty if no display opens or
 * the time runs out.
 */
#include "WindowFinder.h"

#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace apptest {
namespace {

// Other programs' windows may vanish between listing and reading them; such errors are
// no reason to end the test program.
int IgnoreError(Display*, XErrorEvent*) { return 0; }

}  // namespace

// The top-level window of process `pid`, looked for until it is mapped or time runs out.
std::optional<MappedWindow> FindWindowOf(int pid, std::chrono::seconds patience) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return std::nullopt;
    // Xlib keeps one error handler for the whole process, so the former one is saved and put back
    // at the end.
    const auto previous_handler = XSetErrorHandler(IgnoreError);
    const Atom pid_atom = XInternAtom(display, "_NET_WM_PID", False);
    std::optional<MappedWindow> found;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
        for (unsigned i = 0; i < count && !found; ++i) {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0;
            unsigned long rest = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                                   &rest, &data) != Success) {
                continue;
            }
            // Xlib hands out 32-bit property items as longs, even where a long has 64 bits.
            const bool ours = data != nullptr && items == 1 && static_cast<int>(*reinterpret_cast<long*>(data)) == pid;
            if (data != nullptr) XFree(data);
            if (!ours) continue;
            XWindowAttributes attributes{};
            XGetWindowAttributes(display, children[i], &attributes);
            // The right window but not yet visible: a later round looks again.
            if (attributes.map_state != IsViewable) continue;
            char* name = nullptr;
            XFetchName(display, children[i], &name);
            found = MappedWindow{name != nullptr ? name : "", attributes.width, attributes.height};
            if (name != nullptr) XFree(name);
        }
        if (children != nullptr) XFree(children);
        if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    XCloseDisplay(display);
    // Restored after closing, because XCloseDisplay can still deliver outstanding errors.
    XSetErrorHandler(previous_handler);
    return found;
}


}  // namespace apptest
