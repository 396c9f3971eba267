/*
 * Puts together the services the window is built from and picks what drives the units: a simulated
 * backend or the real one. One clock is made first and handed to the backend, the camera engines
 * and the link factory, so they share the same time. The link factory comes last because it takes
 * the backend, the clock and the worker set already stored in the result, together with the three
 * stored-position routines.
 */
#include "app/ui/shell/services_factory.h"

#include "app/core/engine_factory.h"
#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/core/worker_set.h"
#include "app/sim/sim_world.h"
// ---- the unit links: the library's backend and the link factory
#include "app/jobs/store_checked.h"
#include "app/jobs/stored_positions.h"
#include "app/link/link_factory.h"
#include "app/link/real_backend.h"

namespace pivotta {

std::shared_ptr<UnitBackend> make_backend(bool simulate, const ClockRef& clock) {
  if (simulate) return std::make_shared<SimBackend>(SimOptions{.clock = clock});
  return std::make_shared<RealBackend>(RealBackendOptions{.clock = clock});
}

SlotRoutines slot_routines() {
  return {
      .store = [](ILink& link, UnitDevice& dev, std::int64_t slot) { return store_checked(link, dev, slot); },
      .go = [](ILink& link, UnitDevice& dev, std::int64_t slot,
               const daderuvid::MoveStyle& style) { return keypose_move(link, dev, slot, style, {.step_off = true}); },
      .stored_slots =
          [](UnitDevice& dev) {
            // The set is copied into a plain vector, in the set's own iteration order, which is
            // what the routine hands back.
            const SlotSet held = stored_slots(dev);
            return std::vector<std::int64_t>(held.begin(), held.end());
          },
  };
}

Services make_services(const CommandLine& command_line, std::shared_ptr<Platform> platform,
                       std::shared_ptr<QtPrompter> prompter) {
  Services s;
  s.clock = real_clock();
  s.backend = make_backend(command_line.simulate, s.clock);
  s.scheduler = std::make_shared<QtScheduler>();
  s.prompter = std::move(prompter);
  s.urls = std::make_shared<QtUrlOpener>();
  s.paths = std::make_shared<const Paths>(Paths::of_this_user());
  s.modifiers = std::make_shared<QtModifiers>();
  s.platform = std::move(platform);
  s.engines = std::make_shared<CameraEngines>(s.clock);
  s.simulate = command_line.simulate;
  s.workers = std::make_shared<WorkerSet>();
  s.run_tag = run_tag();
  // ---- the unit links
  if (s.backend) {
    s.make_link = link_factory({.backend = s.backend, .clock = s.clock, .workers = s.workers, .routines = slot_routines()});
  }
  return s;
}

}  // namespace pivotta
