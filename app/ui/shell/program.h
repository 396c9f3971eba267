#pragma once
// The program's start and end: the COLMAP id fix-up without a window, or the
// desktop application (the Qt application with its one look, the main window
// on the Services of this run, its launch fade, the event loop), ending the
// process with its exit status. The program's main() is this function; the
// start-up benchmark and the test under a real X server run it with a hook.
//
// Main thread only, which becomes the GUI thread. Time: the real clock.

#include <functional>

namespace pivotta {

class MainWindow;

// The line shown, and status 1, when there is no display to open the window on.
inline constexpr const char* NO_DISPLAY_TEXT =
    "Pivotta needs a display to open its window: start it from a desktop session.";

struct ProgramHooks {
  // Called once the window has been opened, before the event loop runs.
  std::function<void(MainWindow& window)> opened;
};

// The exit status: the fix-up's result, 1 without a display, else the event
// loop's. Threads still running after the window closed end the process at once
// with that status, after naming them on the error stream.
int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace pivotta
