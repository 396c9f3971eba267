#pragma once
// Whether a window program can open its windows here: a display to show them
// on, or one of Qt's platforms that need none (offscreen and the frame-buffer
// ones). A program asks before it makes its Qt application, which would end the
// process when it cannot reach a display. Reads the process environment; any
// thread; no time is read.

namespace platform {

// The Qt platform named first in QT_QPA_PLATFORM (its arguments left out) is
// "offscreen", "minimal", "eglfs" or "linuxfb"; or, on Linux and the other Unix
// desktops, DISPLAY or WAYLAND_DISPLAY is set. Always true on Windows and macOS.
bool display_available();

}  // namespace platform
