#pragma once
// The main window on the simulator, on the stepped clock: the window's clock,
// its scheduler, the simulator, its links and runs all read one SteppedClock,
// and the GUI thread takes part in it through GuiPace. Time moves only while
// the test waits (until / pass), so a long move costs the CPU time of its work
// and a "nothing more happens" check lets exactly the time it means pass
// before it looks. The simulated units tick on the clock's jumps (their 0.01 s
// ticks up to each new instant, before anyone looks) instead of on a thread
// each: the same ticks, without a thread per unit to wake a hundred times a
// second of the clock.

#include <functional>
#include <memory>

#include "app/link/link_factory.h"
#include "app/sim/sim_world.h"
#include "app/ui/shell/services_factory.h"
#include "tests/app/ui/shell_fixture.h"
#include "tests/support/app/gui_pace.h"
#include "tests/support/app/manual_scheduler.h"
#include "tests/support/app/stepped_clock.h"

namespace pivotta::testing {

class SimWindowTest : public ShellTest {
 protected:
  ~SimWindowTest() override { stepped->close(); }

  // The test Services on the stepped clock, with the simulator's backend of
  // `seed` and the program's own link factory.
  Services sim_services(std::uint64_t seed = 7) {
    Services s = services(true);
    s.clock = stepped;
    s.scheduler = steps;
    s.backend = sim_backend({.seed = seed});
    s.engines = std::make_shared<CameraEngines>(stepped);
    s.make_link =
        link_factory({.backend = s.backend, .clock = s.clock, .workers = s.workers, .routines = slot_routines()});
    return s;
  }
  // The simulator of `options`, on the stepped clock and stepped by its jumps.
  std::shared_ptr<SimBackend> sim_backend(SimOptions options) {
    options.clock = stepped;
    options.drive = SimDrive::Stepped;
    auto backend = std::make_shared<SimBackend>(std::move(options));
    stepped->on_advance([weak = std::weak_ptr<SimBackend>(backend)](double now) {
      if (const auto sim = weak.lock()) sim->step_to(now);
    });
    return backend;
  }
  // The window of `s`, its hub watched by the GUI's pace.
  std::unique_ptr<MainWindow> window(Services s) {
    auto w = std::make_unique<MainWindow>(std::move(s));
    pace.watch(MainWindowProbe::hub(*w));
    return w;
  }
  // Turns the GUI thread while time moves until `done` holds (bounded in virtual time).
  bool wait_for(const std::function<bool()>& done, double seconds = 3600.0) { return pace.until(done, seconds); }

  std::shared_ptr<SteppedClock> stepped = SteppedClock::make({.start = 1000.0, .wall_start = AT_0930});
  std::shared_ptr<ManualScheduler> steps = std::make_shared<ManualScheduler>(stepped);
  GuiPace pace{stepped, steps, 0.05};
};

}  // namespace pivotta::testing
