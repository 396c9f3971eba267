/*
 * Assembles the services of one program start, creating most of them here and taking over the
 * prompter and platform from the caller. The clock comes first because the backend and the camera
 * engines are both built on it.
 */
#include "app/ui/services_factory.h"

#include "app/core/engine_factory.h"
#include "app/core/identity.h"
#include "app/core/paths.h"
#include "app/core/worker_set.h"
#include "app/sim/sim_world.h"

namespace pivotta {

std::shared_ptr<UnitBackend> make_backend(bool simulate, const ClockRef& clock) {
  if (simulate) return std::make_shared<SimBackend>(SimOptions{.clock = clock});
  return nullptr;
}

Services make_services(const CommandLine& command_line, std::shared_ptr<Platform> platform,
                       std::shared_ptr<QtPrompter> prompter) {
  Services s;
  s.clock = real_clock();
  // Sharing the clock keeps simulated units on the same time as the rest of the program. Without
  // simulation the backend is null, so its users must check.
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
  return s;
}

}  // namespace pivotta
