// The application's clock as the camera engines' clock: capture/ sees nothing
// of the application, so every engine the application builds is handed this
// adapter over the same Clock the runs use. A virtual clock in a test or the
// simulator's warped clock then times the engines too. Thread-safe as the clock
// it wraps; it holds that clock alive.
#pragma once

#include "app/core/clock.h"
#include "capture/clock.h"

namespace pivotta {

capture::ClockRef capture_clock(ClockRef clock);

}  // namespace pivotta
