#pragma once
// The system's animations of one native window (opening, maximising and
// minimising it): the desktop window manager of Windows can be told to leave
// them out for a window, so a window that opens maximised does not grow out of a
// small frame first. Other systems have no such switch. GUI thread (the window's
// own); no time is read.

#include <cstdint>

namespace platform {

// Forces the transitions of the window with native handle `window` off, or
// gives them back. False when the system has no such switch, the window manager
// cannot be reached, or it refused; nothing else happens then.
bool set_window_transitions(std::uintptr_t window, bool on);

}  // namespace platform
