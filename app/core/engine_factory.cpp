/*
 * Builds the camera engine a setup's kind asks for, giving it a capture clock derived from the one
 * application clock held here.
 */
#include "app/core/engine_factory.h"

#include <utility>

#include <fmt/format.h>

#include "app/core/capture_clock.h"
#include "app/core/errors.h"

namespace pivotta {

CameraEngines::CameraEngines(ClockRef clock) : clock_(std::move(clock)) {
  // Tests the member, because the parameter has already been moved from.
  if (!clock_) throw ValueError("the camera engines need a clock");
}

std::unique_ptr<capture::CameraEngine> CameraEngines::make(const EngineSetup& setup) {
  if (setup.kind == "dcc") {
    capture::DccEngine::Options options{.clock = capture_clock(clock_)};
    // Zero, negative or NaN keeps the engine's own default time-out.
    if (setup.timeout > 0.0) options.timeout = setup.timeout;
    return std::make_unique<capture::DccEngine>(std::move(options));
  }
  if (setup.kind == "watch") {
    return std::make_unique<capture::WatchEngine>(
        setup.watch_folder,
        capture::WatchEngine::Options{.recursive = setup.recursive, .clock = capture_clock(clock_)});
  }
  throw ValueError(fmt::format("no camera engine of the kind '{}'", setup.kind));
}

}  // namespace pivotta
