// The batteries' blink phase and its ticker.
#include "app/ui/gear/blink_phase.h"

#include <QPointer>

#include "app/ui/gear/status_battery.h"

namespace pivotta {

void BlinkPhase::start(Scheduler& scheduler) {
  if (ticker_) return;
  ticker_ = scheduler.every(0.5, [self = QPointer<BlinkPhase>(this)] {
    if (self) self->tick();
  });
}

void BlinkPhase::tick() {
  StatusBattery::blink_on = !StatusBattery::blink_on;
  emit ticked();
}

}  // namespace pivotta
