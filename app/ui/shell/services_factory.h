#pragma once
// The Services of the running program: the real clock, Qt's timers, boxes,
// browser and modifier keys, the user's own folders, the operating system, the
// camera engines, one worker set and this run's tag, and the units' backend the
// command line asks for. GUI thread, after the QApplication exists.

#include <memory>

#include "app/core/command_line.h"
#include "app/core/services.h"
#include "app/link/unit_link.h"
#include "app/ui/shell/qt_services.h"

namespace pivotta {

// The units' backend of a start. This is where the program chooses what drives
// the units: the simulator with --simulate, the device library's units in
// Bluetooth range without it.
std::shared_ptr<UnitBackend> make_backend(bool simulate, const ClockRef& clock);

// The stored-position routines of the links' queues: the checked store, the
// route-finding move (a rig may step off its spot) and the unit's slot list.
SlotRoutines slot_routines();

// Everything the window is built from, the link factory over the backend
// included. `prompter` is kept for the window to be set as its boxes' parent.
Services make_services(const CommandLine& command_line, std::shared_ptr<Platform> platform,
                       std::shared_ptr<QtPrompter> prompter);

}  // namespace pivotta
