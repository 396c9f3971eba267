#pragma once
// Whether a window program can open its windows here: a display to show them
// on, or one of Qt's platforms that need none (offscreen and the frame-buffer
// ones). A program asks before it makes its Qt application, which would end the
// process when it cannot reach a display. Reads the process environment and asks
// the display server; any thread; a display on another host is given at most 2 s
// of real time to answer.

namespace platform {

// The Qt platform named first in QT_QPA_PLATFORM (its arguments left out) is
// "offscreen", "minimal", "eglfs" or "linuxfb"; or, on Linux and the other Unix
// desktops, the display it names answers: "xcb" asks DISPLAY's server, a
// "wayland" platform asks WAYLAND_DISPLAY's, none named asks either. Always true
// on Windows and macOS.
bool display_available();

}  // namespace platform
