// Kept apart from the tests: Xlib's macros (Status, None, Bool) clash with Qt's and the window's names.
#include "ServerKeys.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace viewertest {

bool PressEscapeThroughServer() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    const bool available = XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor) != 0;
    if (available) {
        const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
        XTestFakeKeyEvent(display, escape, True, 0);
        XTestFakeKeyEvent(display, escape, False, 0);
        // Once the server has handled the requests, the key events are on their way to the window.
        XSync(display, False);
    }
    XCloseDisplay(display);
    return available;
}

}  // namespace viewertest
