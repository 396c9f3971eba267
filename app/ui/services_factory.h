#pragma once
// The Services of the running program: the real clock, Qt's timers, boxes,
// browser and modifier keys, the user's own folders, the operating system, the
// camera engines, one worker set and this run's tag, and the units' backend the
// command line asks for. GUI thread, after the QApplication exists.

#include <memory>

#include "app/core/command_line.h"
#include "app/core/services.h"
#include "app/ui/qt_services.h"

namespace pivotta {

// The units' backend of a start. This is where the program chooses what drives
// the units: the simulator with --simulate; without it the device library's
// backend belongs here, and until this build has one it answers none (the window
// then says it can only drive simulated units).
std::shared_ptr<UnitBackend> make_backend(bool simulate, const ClockRef& clock);

// Everything but the link factory, which stays empty until the window connects
// units. `prompter` is kept for the window to be set as its boxes' parent.
Services make_services(const CommandLine& command_line, std::shared_ptr<Platform> platform,
                       std::shared_ptr<QtPrompter> prompter);

}  // namespace pivotta
