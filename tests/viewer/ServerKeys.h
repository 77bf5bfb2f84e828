// Keys pressed through the X server, as a keyboard presses them: they reach the window through the window
// system's queue, behind whatever the window is busy with, instead of being handed to Qt at once.
#pragma once

namespace viewertest {

// Presses and lets go of Esc on the display of DISPLAY, for the window that has the keyboard focus. False when
// there is no X server with the XTEST extension (a Wayland run).
bool PressEscapeThroughServer();

}  // namespace viewertest
