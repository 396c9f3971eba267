#pragma once
// The program's start and end: the COLMAP id fix-up without a window, or the
// desktop application (the Qt application with its one look, the settings
// folder's lock, the main window on the Services of this run, its launch fade,
// the event loop), ending the process with its exit status. A start that finds
// another running copy on its settings folder says so and ends, touching no
// file. The program's main() is this function; the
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
  // Called when another copy holds the settings folder, just before the box
  // that says so runs (modal, as the application's active modal widget).
  std::function<void()> refused;
};

// The exit status: the fix-up's result, 1 without a display or beside another
// running copy (once its box is closed), else the event loop's. Threads still running after the window closed end the process at once
// with that status, after naming them on the error stream.
int run_program(int argc, char** argv, const ProgramHooks& hooks = {});

}  // namespace pivotta
